#pragma once

// What the core's GMime code shares: owning handles of GLib and GMime objects, and GMime
// started once, on first use.

#include <gmime/gmime.h>

#include <memory>
#include <mutex>

namespace orvandel {

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <class T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

inline void InitMime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

}  // namespace orvandel
