#pragma once

#include "shell/cli.h"

#include <optional>

namespace unlocker {

// Reads the command line before any window exists, so that what needs no window needs no
// display either. The exit code when the command line has been answered (`--help`,
// `--version`, or a command line it cannot take); nothing when the program goes on with
// `options`.
std::optional<int> ReadCommandLine(int argc, char** argv, CommandLine& options);

}  // namespace unlocker
