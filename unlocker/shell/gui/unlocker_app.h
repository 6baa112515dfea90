#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace unlocker {

// The program after QApplication exists: refuses to run twice from the same file ("Unlocker
// Is Already Running", exit code 255), then shows the main dialog until the program ends.
// Returns the exit code: 0 after a normal end, 1 after a payload that cannot be used.
// `installFolder`: where "Unlock Now" installs (--target); empty for the usual place.
int RunUnlocker(const std::string& exePath, std::int32_t maxTextSize,
                const std::filesystem::path& installFolder = {});

}  // namespace unlocker
