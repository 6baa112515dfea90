#pragma once

#include <filesystem>

namespace platform {

// What StartProgram answers when the program is running; anything below 32 is a failure.
inline constexpr int kStartedProgram = 33;

// Starts the program file as a process of its own, detached from this one (its own session,
// never a child to wait for), with no shell in between, in `workingDir`. Returns
// kStartedProgram, or a code below 32 in the Windows manner: 2 file not found, 3 folder not
// found, 5 access denied, 8 out of memory, 11 not a program, 31 any other failure.
int StartProgram(const std::filesystem::path& program, const std::filesystem::path& workingDir);

}  // namespace platform
