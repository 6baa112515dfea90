#pragma once

// What every module of the desk begins its entry with, and the loading that checks it. A
// module's entry function returns its entry, a plain struct whose first member is this
// header: the header is read before anything else, so that a module of another build is
// refused before any of its code runs beyond the entry function.

#include "platform/result.h"

namespace orvandel {

struct ModuleHeader {
    int interface;           // the interface's version as the module was built
    const char* kitVersion;  // the kit's version the module was built with
};

// Loads the module `file` (platform::LoadModuleEntry), calls its entry function `symbol`
// and checks that the header names `interface` and this kit's version. Failure: "Unable to
// load FILE: REASON".
platform::Result<const ModuleHeader*> LoadDeskModule(const char* file, const char* symbol, int interface);

}  // namespace orvandel
