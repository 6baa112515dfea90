# Fails when one of FILES (a ;-list, given with -DFILES=...) includes a header whose path
# matches FORBID. ROOM names the room in the message. Run with cmake -P at build time, so a
# forbidden include stops the build as a missing header would.
foreach(file IN LISTS FILES)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*[\"<](${FORBID})")
      message(FATAL_ERROR "${file}: ${ROOM} may not include ${CMAKE_MATCH_1}...: ${line}")
    endif()
  endforeach()
endforeach()
