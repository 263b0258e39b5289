#include "compiler/token_dump.h"

#include "compiler/compiler.h"
#include "core/data_cell.h"
#include "core/type_table.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace tl {

namespace {

void describe_cell(const c_data& cell, std::string& out) {
    const int32_t type = cell.type();
    char text[64] = {};
    switch (type) {
    case BYTE: std::snprintf(text, sizeof text, "%u", unsigned(cell.value.u1)); break;
    case SBYTE: std::snprintf(text, sizeof text, "%d", int(cell.value.i1)); break;
    case INT: std::snprintf(text, sizeof text, "%d", int(cell.value.i2)); break;
    case UINT: std::snprintf(text, sizeof text, "%u", unsigned(cell.value.u2)); break;
    case LONG: std::snprintf(text, sizeof text, "%" PRId32, cell.value.i4); break;
    case ULONG: std::snprintf(text, sizeof text, "%" PRIu32, cell.value.u4); break;
    case LONG64: std::snprintf(text, sizeof text, "%" PRId64, cell.value.i8); break;
    case ULONG64: std::snprintf(text, sizeof text, "%" PRIu64, cell.value.u8); break;
    case FLOAT: std::snprintf(text, sizeof text, "%.9g", double(cell.value.f4)); break;
    case DOUBLE: std::snprintf(text, sizeof text, "%.17g", cell.value.f8); break;
    default: break;
    }
    out += type >= 0 && type < type_table_size ? type_table[type].name : "?";
    out += '(';
    if (type == STRING)
        out.append(cell.string_object()->text(), cell.string_object()->length());
    else
        out += text;
    out += ')';
}

// The fixed constants the scanner hands out.
void describe_fixed(uint32_t slot, std::string& out) {
    switch (slot) {
    case 1: out += "STRING()"; break;
    case 4: out += "INT(0)"; break;
    case 9: out += "INT(1)"; break;
    case 18: out += "INT(2)"; break;
    case 5: out += "LONG(0)"; break;
    case 11: out += "LONG(1)"; break;
    case 19: out += "LONG(2)"; break;
    default: out += "FIXED(" + std::to_string(slot) + ")"; break;
    }
}

}  // namespace

std::string dump_tokens(c_compiler& cc, const char* text, int32_t file_mode) {
    std::string out;
    cc.push_input(new c_input_string(text, std::strlen(text)), file_mode);
    auto finish = [&cc] {
        cc.release_literals();
        cc.reset_scanner();
        cc.last_token = TOKEN_LINE_END;
        cc.continuation = false;
        cc.pop_input();
        token_value_pool.release_all();
    };
    try {
        for (;;) {
            int32_t code = cc.scan();
            if (code == 0 || code == TOKEN_EOF) break;
            if (!out.empty()) out += ' ';
            const s_token_value* v = cc.current_value;
            if (code == TOKEN_LINE_END) {
                out += "NL";
            } else if (code == TOKEN_CONST) {
                uint32_t segment = uint32_t(v->operand >> 32), slot = uint32_t(v->operand);
                if (segment == LITERAL_SEGMENT)
                    describe_cell(*cc.literal(slot), out);
                else
                    describe_fixed(slot, out);
            } else if (code < 256) {
                out += '\'';
                out += char(code);
                out += '\'';
            } else {
                out += token_name(code);
                if (v->kind == VALUE_NAME && (code == TOKEN_NAME || code == 311 || code == 312 || code == 334)) {
                    out += '(';
                    out += v->name;
                    if (v->reserved) out += ",reserved";
                    out += ')';
                }
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return out;
}

}  // namespace tl
