#pragma once

// The one way core code reports a failure: a Result holds the value or an Error, and the
// Error says what failed, on which file, and the system's reason. Each program turns an
// Error into the text it shows in one place; core never shows anything itself.

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace platform {

struct Error {
    std::string what;               // the operation or the message's own words (UTF-8)
    std::filesystem::path file;     // the file it failed on; empty when none
    std::error_code reason;         // the system's reason; empty when none

    // An error from errno as it stands now.
    static Error FromErrno(std::string what, std::filesystem::path file = {}) {
        return Error{std::move(what), std::move(file), std::error_code(errno, std::generic_category())};
    }

    // The message the kit's texts are made of: "what file: reason" ("Unable to write to
    // /x/y.txt: No space left on device"), leaving out the parts that are empty.
    std::string Describe() const {
        std::string text = what;
        if (!file.empty()) text += (text.empty() ? "" : " ") + file.string();
        if (reason) text += (text.empty() ? "" : ": ") + reason.message();
        return text;
    }
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool Ok() const { return state_.index() == 0; }
    explicit operator bool() const { return Ok(); }

    T& Value() & { return std::get<0>(state_); }
    const T& Value() const& { return std::get<0>(state_); }
    T&& Value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }

    const Error& GetError() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

// A Result with no value: success, or the error.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), failed_(true) {}

    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    const Error& GetError() const { return error_; }

private:
    Error error_;
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace platform
