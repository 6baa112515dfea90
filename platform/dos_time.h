#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// File dates in DOS form: the time word (hours << 11 | minutes << 5 | seconds / 2) in the
// low 16 bits, the date word ((year - 1980) << 9 | month << 5 | day) in the high 16 bits,
// both in local time. Times before 1980 or after 2107 are held at the nearest end of the
// range; odd seconds round down, as DOS keeps two-second steps.
std::uint32_t ToDosTimeStamp(std::time_t when);

// The same in UTC, for output that must not depend on the time zone it was made in.
std::uint32_t ToDosTimeStampUtc(std::time_t when);

// The local time a DOS time stamp stands for; fields out of range are taken as mktime
// normalises them.
std::time_t FromDosTimeStamp(std::uint32_t stamp);

}  // namespace platform
