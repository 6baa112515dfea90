#pragma once

#include "platform/result.h"

#include <filesystem>

namespace platform {

// Starts the program file as a process of its own, detached from this one (its own session,
// never a child to wait for), with no shell in between, in `workingDir`. An Error naming
// the program and the system's reason when it does not run.
Status StartProgram(const std::filesystem::path& program, const std::filesystem::path& workingDir);

// The code below 32 a failed start is told by, in the Windows manner: 2 file not found,
// 3 folder not found, 5 access denied, 8 out of memory, 11 not a program, 31 any other.
int StartFailureCode(const Error& error);

}  // namespace platform
