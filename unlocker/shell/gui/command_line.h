#pragma once

#include <optional>

namespace unlocker {

// What the unlocker's command line asks for. Started without arguments, as customers start
// it, it shows its dialogs; the options that run it without them belong here.
struct CommandLine {};

// Reads the command line before any window exists, so that what needs no window needs no
// display either. The exit code when the command line has been answered (`--help`,
// `--version`); nothing when the program goes on with `options`.
std::optional<int> ReadCommandLine(int argc, char** argv, CommandLine& options);

}  // namespace unlocker
