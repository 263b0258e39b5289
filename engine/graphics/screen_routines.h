// GET_SCREEN_SIZE and the methods of the RIVIVUVURORURUZAR class, which report the screen table
// of the Qt application.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_get_screen_size[];
extern const char* const kw_getrectangles[];

void sf_get_screen_size(c_arg& arg);
void sf_rivivuvuroruruzar_init(c_arg& arg);
void sf_rivivuvuroruruzar_getnumberofmonitors(c_arg& arg);
void sf_rivivuvuroruruzar_getprimarymonitorindex(c_arg& arg);
void sf_rivivuvuroruruzar_isextendeddesktop(c_arg& arg);
void sf_rivivuvuroruruzar_getrectangles(c_arg& arg);

}  // namespace tl
