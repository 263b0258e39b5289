#include "exec/assoc_variables.h"

#include "convert/convert_drivers.h"
#include "convert/truth_values.h"
#include "core/data_cell.h"
#include "core/data_walker.h"
#include "core/dims.h"
#include "core/error.h"
#include "core/scoped_cell.h"
#include "core/struct_desc.h"
#include "core/type_table.h"
#include "io/file_unit.h"
#include "io/io_routine_support.h"
#include "io/unformatted_io.h"
#include "io/unit_stream.h"

#include <algorithm>
#include <cstring>

namespace tl {

namespace {

// Byte swapping moves at most this much at a time, whatever the record size.
constexpr int64_t swap_block_bytes = 4096;

struct s_record {
    file_unit* unit;
    bool packed;
    int64_t offset;  // of record 0
    int32_t type;
    c_struct_desc* desc;
    int64_t count;   // elements of one record
};

s_record record_of(c_data& v) {
    s_record r;
    const int32_t lun = int32_t(v.aux);
    r.packed = lun < 0;
    r.unit = &unit_by_lun(lun < 0 ? -lun : lun);
    r.offset = int64_t(v.value.words[0]);
    r.type = v.type();
    r.desc = r.type == STRUCT ? v.value.block.desc : nullptr;
    r.count = v.dims ? v.dims->count : 1;
    return r;
}

// Size of the unit that is byte-reversed: a complex number's parts are reversed one by one.
int32_t swap_part(int32_t type) {
    const int32_t size = type_size(type);
    return type_has(type, TYPE_COMPLEX) ? size / 2 : size;
}

void reverse_parts(uint8_t* data, int64_t bytes, int32_t part) {
    if (part <= 1) return;
    for (int64_t k = 0; k + part <= bytes; k += part) std::reverse(data + k, data + k + part);
}

// Every leaf block of a structure value reversed in place.
void reverse_leaves(c_data& value) {
    c_data_walker walker(&value);
    s_walk_output out;
    try {
        for (;;) {
            walker.next(out);
            if (out.data && out.count > 0)
                reverse_parts(static_cast<uint8_t*>(out.data), out.count * type_size(out.type), swap_part(out.type));
            if (out.is_done()) break;
        }
    } catch (...) {
        out.release();
        throw;
    }
    out.release();
}

void read_exactly(file_unit& u, void* data, int64_t bytes) {
    uint64_t got = 0;
    unit_read_bytes(u, data, uint64_t(bytes), &got);
    if (got != uint64_t(bytes)) raise_unit_error(IO_EOF, u);
}

// The record's length in the file.
int64_t element_length(const s_record& r) {
    if (r.type != STRUCT) return type_size(r.type);
    if (!r.desc) raise_error(E_INTERN);
    return r.packed ? r.desc->data_length : r.desc->length();
}

void require_plain(const s_record& r) {
    if (r.type == STRUCT ? !r.desc : !type_has(r.type, TYPE_PLAIN)) raise_error(E_NUM);
}

// Record index's file position; one past the largest position a file can have is a range error,
// never a wrapped position inside the file.
int64_t record_position(const s_record& r, int64_t index) {
    int64_t length = 0, distance = 0, position = 0;
    if (__builtin_mul_overflow(r.count, int64_t(element_length(r)), &length) ||
        __builtin_mul_overflow(index, length, &distance) || __builtin_add_overflow(r.offset, distance, &position))
        raise_error(E_RANGE);
    return position;
}

}  // namespace

int64_t assoc_record_length(const c_data& variable) {
    c_data& v = const_cast<c_data&>(variable);
    const int32_t type = v.type();
    s_record r{nullptr, int32_t(v.aux) < 0, 0, type, type == STRUCT ? v.value.block.desc : nullptr,
               v.dims ? v.dims->count : 1};
    return r.count * element_length(r);
}

void assoc_read(c_data& variable, int64_t index, c_data& result) {
    if (index < 0) raise_error(E_RANGE);
    const s_record r = record_of(variable);
    require_plain(r);
    // A refused read must not seek first: a seek past the end of a write-only unit fills the gap
    // when the unit is written or closed.
    unit_require_readable(*r.unit);
    c_data record;
    try {
        if (r.type == STRUCT) {
            if (r.count == 1)
                record.set_struct(r.desc);
            else
                record.set_struct_array_like(r.desc, *variable.dims);
        } else {
            record.make_array_typed(r.type, variable.subkind(), nullptr, *variable.dims, true);
        }
        unit_seek(*r.unit, record_position(r, index));
        if (r.type == STRUCT && r.packed) {
            c_data* cells[] = {&record};
            unit_read_values(*r.unit, 1, cells, 1);
        } else {
            const int64_t bytes = r.count * element_length(r);
            read_exactly(*r.unit, record.address(), bytes);
            if (r.unit->swap_endian) {
                if (r.type == STRUCT)
                    reverse_leaves(record);
                else
                    reverse_parts(static_cast<uint8_t*>(record.address()), bytes, swap_part(r.type));
            }
        }
        settle_boolean_elements(record);
        result.move(record);
    } catch (...) {
        record.release();
        // A record that runs past the data leaves the unit at their end, as READU does.
        unit_stop_at_data_end(*r.unit);
        throw;
    }
}

void assoc_write(c_data& variable, int64_t index, c_data& given) {
    if (index < 0) raise_error(E_RANGE);
    const s_record r = record_of(variable);
    if (!given.is_defined()) raise_error_arg(E_UNDEF, 2);
    if (given.type() != r.type && (r.type == STRUCT || !type_has(given.type(), TYPE_CONVERTIBLE)))
        raise_error(E_INVTYPE);
    require_plain(r);
    if (r.type == STRUCT && given.desc() != r.desc && !(given.desc() && given.desc()->same_layout(*r.desc)))
        raise_error(E_DIFFST);
    // The value's own elements in the record's type, however many there are: libraries write a
    // record in pieces, or several records at once.
    const int64_t count = given.n_elements();
    s_scoped_cell converted;
    if (given.type() != r.type) {
        converted.cell.make_vector(r.type, count, false);
        convert_elements(count, given.type(), given.address(), r.type, converted.cell.address());
    }
    c_data& value = given.type() != r.type ? converted.cell : given;
    file_unit& u = *r.unit;
    unit_seek(u, record_position(r, index));
    if (r.type == STRUCT && r.packed) {
        c_data* cells[] = {&value};
        unit_write_values(u, 1, cells);
        return;
    }
    const int64_t bytes = count * element_length(r);
    uint8_t* data = static_cast<uint8_t*>(value.address());
    if (!u.swap_endian || (r.type != STRUCT && swap_part(r.type) <= 1)) {
        unit_write_bytes(u, data, uint64_t(bytes));
        return;
    }
    if (r.type == STRUCT) {
        // Reversed for the write and back again, so the value is unchanged afterwards.
        reverse_leaves(value);
        try {
            unit_write_bytes(u, data, uint64_t(bytes));
        } catch (...) {
            reverse_leaves(value);
            throw;
        }
        reverse_leaves(value);
        return;
    }
    const int32_t size = type_size(r.type);
    const int64_t per_block = std::max<int64_t>(1, swap_block_bytes / size) * size;
    uint8_t block[swap_block_bytes];
    for (int64_t done = 0; done < bytes; done += per_block) {
        const int64_t n = std::min(per_block, bytes - done);
        std::memcpy(block, data + done, size_t(n));
        reverse_parts(block, n, swap_part(r.type));
        unit_write_bytes(u, block, uint64_t(n));
    }
}

}  // namespace tl
