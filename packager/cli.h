#pragma once

#include "pack.h"

#include <ostream>
#include <string>
#include <vector>

namespace packager {

// Exit statuses of unlocker-pack.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // the inputs or the unlocker were refused
inline constexpr int kExitUsage = 2;    // the command line was not understood

// unlocker-pack with these arguments (without the program name); `readLogo` turns a logo
// picture into the unlocker's bitmap.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const LogoReader& readLogo);

}  // namespace packager
