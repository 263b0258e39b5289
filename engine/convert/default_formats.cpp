#include "convert/default_formats.h"

namespace tl {
namespace {

struct s_default_format {
    int32_t code;
    int32_t width;
    int32_t digits;
};

// Complex types give each part its width and digits.
constexpr s_default_format default_formats[basic_type_count] = {
    {FMT_I, 4, -1},  {FMT_I, 4, -1},  {FMT_I, 8, -1},  {FMT_I, 8, -1},  {FMT_I, 12, -1},
    {FMT_I, 12, -1}, {FMT_G, 13, 6},  {FMT_G, 16, 8},  {FMT_I, 22, -1}, {FMT_I, 22, -1},
    {FMT_G, 13, 6},  {FMT_G, 16, 8},  {FMT_NONE, -1, -1},
};

constexpr s_format_item make_item(const s_default_format& f) {
    s_format_item item;
    item.code = f.code;
    item.width = f.width;
    item.digits = f.digits;
    return item;
}

}  // namespace

s_format_item default_format_items[basic_type_count] = {
    make_item(default_formats[0]),  make_item(default_formats[1]),  make_item(default_formats[2]),
    make_item(default_formats[3]),  make_item(default_formats[4]),  make_item(default_formats[5]),
    make_item(default_formats[6]),  make_item(default_formats[7]),  make_item(default_formats[8]),
    make_item(default_formats[9]),  make_item(default_formats[10]), make_item(default_formats[11]),
    make_item(default_formats[12]),
};

void default_format_items_build() {
    for (int t = 0; t < basic_type_count; ++t) default_format_items[t] = make_item(default_formats[t]);
}

void default_format_items_clear() {
    for (auto& item : default_format_items) item = s_format_item{};
}

//                                                  I   B   O   Z   F   D   E   G  A
const int32_t default_field_widths[basic_type_count][data_format_code_count] = {
    /* BYTE     */ {7, 8, 7, 7, 25, 25, 25, 25, 0},
    /* SBYTE    */ {7, 8, 7, 7, 25, 25, 25, 25, 0},
    /* UINT     */ {7, 16, 7, 7, 25, 25, 25, 25, 0},
    /* INT      */ {7, 16, 7, 7, 25, 25, 25, 25, 0},
    /* ULONG    */ {12, 32, 12, 12, 25, 25, 25, 25, 0},
    /* LONG     */ {12, 32, 12, 12, 25, 25, 25, 25, 0},
    /* FLOAT    */ {12, 32, 12, 12, 15, 15, 15, 15, 0},
    /* DOUBLE   */ {12, 32, 12, 12, 25, 25, 25, 25, 0},
    /* ULONG64  */ {22, 64, 22, 22, 25, 25, 25, 25, 0},
    /* LONG64   */ {22, 64, 22, 22, 25, 25, 25, 25, 0},
    /* COMPLEX  */ {0, 0, 0, 0, 0, 0, 0, 0, 0},  // never read: complex parts use the real rows
    /* DCOMPLEX */ {0, 0, 0, 0, 0, 0, 0, 0, 0},
    /* STRING   */ {12, 32, 12, 12, 25, 25, 25, 25, 0},
};

}  // namespace tl
