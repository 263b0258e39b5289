// A text handed back by the host layer (paths, environment values): an engine string that
// releases its block when it goes out of scope.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/engine_string.h"

namespace tl {

class c_host_text {
public:
    c_host_text() = default;
    explicit c_host_text(const char* text) { value_.assign_cstr(text); }
    c_host_text(const char* text, uint32_t length) { value_.assign(text, length); }
    explicit c_host_text(std::string_view text) { value_.assign(text.data(), uint32_t(text.size())); }
    c_host_text(const c_host_text& other) { value_.assign_string(other.value_); }
    c_host_text(c_host_text&& other) noexcept { take_bytes(other); }
    c_host_text& operator=(const c_host_text& other) {
        if (this != &other) value_.assign_string(other.value_);
        return *this;
    }
    c_host_text& operator=(c_host_text&& other) noexcept {
        if (this != &other) {
            value_.release();
            take_bytes(other);
        }
        return *this;
    }
    ~c_host_text() { value_.release(); }

    const char* c_str() const { return value_.text(); }
    uint32_t length() const { return value_.length(); }
    bool empty() const { return value_.empty(); }
    std::string_view view() const { return {value_.text(), value_.length()}; }
    bool operator==(std::string_view other) const { return view() == other; }

    const c_string<512>& string() const { return value_; }
    // Moves the text into a string the caller owns (raw storage or a released string).
    void move_to(c_string<512>& out) {
        std::memcpy(static_cast<void*>(&out), &value_, sizeof value_);
        std::memset(static_cast<void*>(&value_), 0, sizeof value_);
    }

private:
    c_string<512> value_{};

    // Strings move by their bytes; all zero is the empty string.
    void take_bytes(c_host_text& other) {
        std::memcpy(static_cast<void*>(&value_), &other.value_, sizeof value_);
        std::memset(static_cast<void*>(&other.value_), 0, sizeof value_);
    }
};

}  // namespace tl
