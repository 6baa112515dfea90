#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace support {

// Root writes any file whatever its mode; while this lives, the thread is held to the mode
// bits like everyone else, so a read-only file is read-only here too.
class HeldToModeBits {
public:
    HeldToModeBits() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct held[2] = {saved_[0], saved_[1]};
        held[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
        changed_ = ::syscall(SYS_capset, &header_, held) == 0;
    }
    ~HeldToModeBits() {
        if (changed_) ::syscall(SYS_capset, &header_, saved_);
    }
    HeldToModeBits(const HeldToModeBits&) = delete;
    HeldToModeBits& operator=(const HeldToModeBits&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

}  // namespace support
