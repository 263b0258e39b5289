// The session's device slots: selecting the current device (SET_PLOT's core), the default
// selection, and the deletion of every device at session reset.
#pragma once

#include <cstdint>
#include <string>

namespace tl {

class c_device;
class c_session;

// Makes the named device current (null: WIN). An unknown name raises E_UNDEV and changes
// nothing; the previous file device's document is finished before the switch.
void device_select(c_session& session, const char* name, bool copy);
// The current device, selecting WIN when none is.
c_device& current_device(c_session& session);
// HELP, /DEVICE: the current device's description (selecting WIN when none is).
std::string current_device_help(c_session& session);
void delete_all_devices(c_session& session);

// The names of every device kind, in alphabetical order, joined by ", ".
std::string device_list_text();
// The device kind of an upper-case name, -1 for none; the kind's name.
int32_t device_kind_of(const char* upper_name);
const char* device_kind_name(int32_t kind);
// The WIN, Z and NULL reset of !D and !P for a device of that kind.
void reset_device_sysvars(c_device& device);

// Makers of the device kinds that live outside this library (the file devices install
// theirs); a kind without a maker cannot be selected yet.
using device_maker = c_device* (*)(c_session& session);
void set_device_maker(int32_t kind, device_maker maker);

// Points the session's device seams here.
void install_graphics_seams(c_session& session);

}  // namespace tl
