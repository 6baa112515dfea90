#pragma once

// A property a fuzz target checks has not held: said on stderr, then abort(), which the
// fuzzer reports as a crash and keeps the input for.

#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void Fail(const char* target, const char* what) {
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

}  // namespace fuzz
