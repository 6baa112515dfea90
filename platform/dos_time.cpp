/*
 * Packs a time into a 32-bit DOS stamp and unpacks it again by way of struct tm. The two packing
 * functions differ only in the C library call that splits the time; clamping and shifting are
 * shared.
 */
#include "platform/dos_time.h"

namespace platform {

namespace {

std::uint32_t FromBrokenDown(const std::tm* converted, const std::tm& t) {
    if (!converted) return (1u << 5 | 1u) << 16;  // 1980-01-01 00:00
    if (t.tm_year < 80) return (1u << 5 | 1u) << 16;
    // tm_year 207 is 2107, the last year seven bits can hold (1980 + 127). Later times become 31
    // December 2107, 23:59:58, the 29 being 58 / 2.
    if (t.tm_year > 207) return (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u);
    const auto time = static_cast<std::uint32_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    const auto date =
        static_cast<std::uint32_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    return date << 16 | time;
}

}  // namespace

std::uint32_t ToDosTimeStamp(std::time_t when) {
    std::tm t {};
    // t goes in by reference and is read only inside the function, after localtime_r has filled
    // it, whatever the order of the arguments.
    return FromBrokenDown(localtime_r(&when, &t), t);
}

std::uint32_t ToDosTimeStampUtc(std::time_t when) {
    std::tm t {};
    return FromBrokenDown(gmtime_r(&when, &t), t);
}

std::time_t FromDosTimeStamp(std::uint32_t stamp) {
    const std::uint32_t time = stamp & 0xFFFF, date = stamp >> 16;
    std::tm t {};
    t.tm_sec = static_cast<int>((time & 0x1F) * 2);
    t.tm_min = static_cast<int>((time >> 5) & 0x3F);
    t.tm_hour = static_cast<int>(time >> 11);
    t.tm_mday = static_cast<int>(date & 0x1F);
    t.tm_mon = static_cast<int>(((date >> 5) & 0x0F)) - 1;
    t.tm_year = static_cast<int>(date >> 9) + 80;
    // Lets mktime find out whether summer time applied on that date; 0 would shift summer stamps
    // by an hour.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

}  // namespace platform
