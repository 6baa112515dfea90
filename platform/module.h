#pragma once

// Parts of a program that are built as modules of their own and loaded on first use, so
// that the libraries they need are mapped only when the work that needs them begins.

#include "platform/result.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace platform {

// The folders a module is looked for in, in turn: the program's own folder (a build tree
// puts the modules beside the programs), then the package's private library folder, at a
// fixed place relative to the program's folder (installed: /usr/bin and /usr/lib/orvandel-kit).
// Never the current folder, never a folder named by the environment.
std::vector<std::filesystem::path> ModuleFolders();

// For the test programs only, which do not lie beside the modules: the folder to look in
// instead. An empty path returns to the folders above.
void SetModuleFolderForTests(std::filesystem::path folder);
// For the test programs only: the module `fileName` is linked into the program itself, its
// entry at `entry` (null: no longer). A test that drives the desk then meets the same
// classes it names (a loaded module has copies of its own, which qobject_cast tells apart).
void SetLinkedModuleForTests(std::string_view fileName, const void* entry);

struct LoadedModule {
    std::filesystem::path file;   // the module's file, as it was loaded
    const void* entry = nullptr;  // the address of its entry
};

// Loads the module `fileName` from the first of the ModuleFolders() that holds it (all of
// its symbols bound now, none of them visible to the rest of the program) and finds its
// entry, the C symbol `entry`. A module stays loaded until the program ends.
// Failure: "Unable to load FILE: REASON", the loader's own reason (a missing library, a
// missing symbol, a file that is no module); when no folder holds it, FILE is the last.
Result<LoadedModule> LoadModuleEntry(std::string_view fileName, const char* entry);

}  // namespace platform
