#include "platform/utf8.h"

#include <iconv.h>

#include <cerrno>

namespace platform {
namespace {

// A converter for this thread, opened once: iconv_open reads the system's tables.
class Utf8Reader {
public:
    Utf8Reader() : cd_(iconv_open("UTF-32LE", "UTF-8")) {}
    ~Utf8Reader() {
        if (Ok()) iconv_close(cd_);
    }
    Utf8Reader(const Utf8Reader&) = delete;
    Utf8Reader& operator=(const Utf8Reader&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    std::size_t Decode(std::string_view bytes, std::u32string& out) {
        if (!Ok()) return 0;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* o = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t r = iconv(cd_, &in, &inLeft, &o, &outLeft);
            const int err = errno;
            Append(buffer, static_cast<std::size_t>(o - buffer), out);
            // E2BIG: the buffer is full and the loop goes on; anything else stops at the
            // first byte that is no part of a whole, valid character.
            if (r == static_cast<std::size_t>(-1) && err != E2BIG) break;
        }
        return bytes.size() - inLeft;
    }

private:
    static void Append(const char* bytes, std::size_t size, std::u32string& out) {
        for (std::size_t i = 0; i + 4 <= size; i += 4) {
            const auto b = [&](std::size_t k) { return char32_t{static_cast<unsigned char>(bytes[i + k])}; };
            out.push_back(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
        }
    }

    iconv_t cd_;
};

Utf8Reader& Reader() {
    thread_local Utf8Reader reader;
    return reader;
}

}  // namespace

std::size_t DecodeUtf8Prefix(std::string_view bytes, std::u32string& out) {
    return Reader().Decode(bytes, out);
}

Result<std::u32string> DecodeUtf8(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    const std::size_t good = DecodeUtf8Prefix(bytes, out);
    if (good != bytes.size())
        return Error{"not valid UTF-8 at byte " + std::to_string(good + 1), {}, {}};
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    // ASCII, what nearly every text is, needs no converter.
    std::size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    if (i == bytes.size()) return true;
    std::u32string ignored;
    return DecodeUtf8Prefix(bytes.substr(i), ignored) == bytes.size() - i;
}

}  // namespace platform
