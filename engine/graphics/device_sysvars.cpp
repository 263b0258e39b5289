/*
 * Gives typed access to single tags of system variables such as !P and !D. Each accessor finds the
 * tag's address by variable and tag name, then copies a value in or out, or returns the address as
 * a typed pointer. The tag's type is not checked here, so the caller must pick the accessor that
 * matches it.
 */
#include "graphics/device_sysvars.h"

#include "core/engine_string.h"
#include "session/system_variables.h"

#include <cstring>

namespace tl {

namespace {

void* tag_address(c_session& s, const char* variable, const char* tag) {
    return system_variables(s).sysvar_tag_address(variable, tag);
}

}  // namespace

int32_t sysvar_long(c_session& s, const char* variable, const char* tag) {
    int32_t v;
    // Copies exactly four bytes from the tag; a tag of another width would be read in part or
    // overrun.
    std::memcpy(&v, tag_address(s, variable, tag), sizeof v);
    return v;
}

float sysvar_float(c_session& s, const char* variable, const char* tag) {
    float v;
    std::memcpy(&v, tag_address(s, variable, tag), sizeof v);
    return v;
}

void set_sysvar_long(c_session& s, const char* variable, const char* tag, int32_t value) {
    std::memcpy(tag_address(s, variable, tag), &value, sizeof value);
}

void set_sysvar_float(c_session& s, const char* variable, const char* tag, float value) {
    std::memcpy(tag_address(s, variable, tag), &value, sizeof value);
}

void set_sysvar_double(c_session& s, const char* variable, const char* tag, double value) {
    // Writes eight bytes, so on a four-byte tag it would run into whatever follows.
    std::memcpy(tag_address(s, variable, tag), &value, sizeof value);
}

void set_sysvar_text(c_session& s, const char* variable, const char* tag, const char* text) {
    // The tag holds a string object, so the text is assigned through it; copying raw bytes over it
    // would bypass its own bookkeeping.
    static_cast<c_string<32>*>(tag_address(s, variable, tag))->assign_cstr(text);
}

// The pointer leads into the live variable: writes through it change the variable at once, and the
// caller must know how many elements the tag has.
double* sysvar_doubles(c_session& s, const char* variable, const char* tag) {
    return static_cast<double*>(tag_address(s, variable, tag));
}

float* sysvar_floats(c_session& s, const char* variable, const char* tag) {
    return static_cast<float*>(tag_address(s, variable, tag));
}

int32_t* sysvar_longs(c_session& s, const char* variable, const char* tag) {
    return static_cast<int32_t*>(tag_address(s, variable, tag));
}

c_string<32>* sysvar_strings(c_session& s, const char* variable, const char* tag) {
    return static_cast<c_string<32>*>(tag_address(s, variable, tag));
}

// Total and visible size are kept equal: 640 by 512 sets X_SIZE and X_VSIZE to 640, Y_SIZE and
// Y_VSIZE to 512.
void set_device_sizes(c_session& s, int32_t width, int32_t height) {
    set_sysvar_long(s, "!D", "X_SIZE", width);
    set_sysvar_long(s, "!D", "X_VSIZE", width);
    set_sysvar_long(s, "!D", "Y_SIZE", height);
    set_sysvar_long(s, "!D", "Y_VSIZE", height);
}

}  // namespace tl
