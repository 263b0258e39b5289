// Records of associated variables: ASSOC's cell, record positions, byte swapping in both
// directions (complex parts reversed one by one), and the value left as it was after a store.
#include "io/io_routine_test_util.h"

#include "convert/convert_drivers.h"
#include "core/data_cell.h"
#include "exec/assoc_variables.h"
#include "io/assoc_routines.h"
#include "io/unit_stream.h"

#include <cstring>
#include <string>
#include <vector>

namespace tl::test {
namespace {

class AssocRecords : public IoRoutines {
protected:
    // ASSOC(lun, template[, offset]) into cell.
    void make_assoc(c_data& cell, int32_t lun, c_data& templ, int64_t offset, bool packed = false) {
        c_call call(1);
        call.arg_long(lun);
        c_data& t = call.arg();
        t.assign(templ);
        if (offset >= 0) call.constant().set_long64(offset);
        if (packed) call.keyword_long(0, 1);
        sf_assoc(call.frame());
        cell.move(call.result());
    }
    void open_update(int32_t lun, const std::string& bytes, bool swap) {
        const std::string p = path("a" + std::to_string(lun) + ".dat");
        write_file(p, bytes);
        unit_open(unit(lun), p.c_str(), UK_FILE_UPDATE, 0);
        unit(lun).swap_endian = swap ? 1 : 0;
    }
    std::string file_bytes(int32_t lun) {
        unit_flush(unit(lun));
        return read_file(path("a" + std::to_string(lun) + ".dat"));
    }
};

TEST_F(AssocRecords, CellDescribesRecordsOfTheTemplate) {
    c_data templ, cell;
    templ.make_vector(FLOAT, 10, false);
    make_assoc(cell, 1, templ, 100);
    EXPECT_TRUE(cell.is_assoc());
    EXPECT_FALSE(cell.is_defined());
    EXPECT_EQ(cell.type(), FLOAT);
    EXPECT_EQ(assoc_record_length(cell), 40);
    EXPECT_EQ(int64_t(cell.value.words[0]), 100);
    // Record 3 of FLTARR(10) at offset 100 starts at byte 220.
    std::string bytes(260, '\0');
    const float marker = 2.5f;
    std::memcpy(&bytes[220], &marker, 4);
    open_update(1, bytes, false);
    c_data record;
    assoc_read(cell, 3, record);
    ASSERT_TRUE(record.is_array());
    EXPECT_EQ(record.n_elements(), 10);
    EXPECT_EQ(static_cast<float*>(record.address())[0], 2.5f);
    record.undef();
    cell.undef();
    templ.undef();
}

TEST_F(AssocRecords, SwappedComplexKeepsItsParts) {
    c_data templ, cell, value, record;
    templ.make_vector(COMPLEX, 2, false);
    make_assoc(cell, 2, templ, -1);
    open_update(2, std::string(), true);
    value.make_vector(COMPLEX, 2, false);
    const float parts[] = {1.0f, 2.0f, 3.0f, 4.0f};
    std::memcpy(value.address(), parts, sizeof parts);
    assoc_write(cell, 0, value);
    // The value is unchanged; the file holds each part reversed on its own.
    EXPECT_EQ(std::memcmp(value.address(), parts, sizeof parts), 0);
    const std::string bytes = file_bytes(2);
    ASSERT_EQ(bytes.size(), sizeof parts);
    for (size_t k = 0; k < 4; ++k) {
        char expected[4];
        std::memcpy(expected, &parts[k], 4);
        for (size_t b = 0; b < 4; ++b) EXPECT_EQ(bytes[4 * k + b], expected[3 - b]) << k << " " << b;
    }
    assoc_read(cell, 0, record);
    EXPECT_EQ(std::memcmp(record.address(), parts, sizeof parts), 0);
    for (c_data* c : {&templ, &cell, &value, &record}) c->undef();
}

TEST_F(AssocRecords, RefusalsBeforeAnyTransfer) {
    c_data templ, cell, value;
    templ.make_vector(LONG, 3, false);
    make_assoc(cell, 3, templ, -1);
    open_update(3, std::string(12, '\0'), false);
    struct s_case {
        const char* what;
        int32_t type;
        int64_t count;
        int64_t record;
        int32_t code;
    };
    for (const s_case& c : {s_case{"negative record", LONG, 3, -1, E_RANGE},
                            s_case{"POINTER value", POINTER, 3, 0, E_INVTYPE}}) {
        value.make_vector(c.type, c.count, false);
        int32_t code = 0;
        try {
            assoc_write(cell, c.record, value);
        } catch (const c_error& e) {
            code = e.code;
        }
        EXPECT_EQ(code, c.code) << c.what;
    }
    EXPECT_EQ(file_bytes(3), std::string(12, '\0'));
    int32_t code = 0;
    try {
        assoc_read(cell, -1, value);
    } catch (const c_error& e) {
        code = e.code;
    }
    EXPECT_EQ(code, E_RANGE);
    for (c_data* c : {&templ, &cell, &value}) c->undef();
}

TEST_F(AssocRecords, StoresTheValuesOwnElementsInTheRecordType) {
    c_data templ, cell, value;
    templ.make_vector(LONG, 3, false);
    make_assoc(cell, 4, templ, -1);
    std::string expected(36, '\x55');
    open_update(4, expected, false);
    struct s_case {
        const char* what;
        int32_t type;
        std::vector<double> values;
        int64_t record;
        std::vector<int32_t> written;  // from the record's first byte
    };
    const s_case cases[] = {
        {"shorter, converted", INT, {5, 6}, 1, {5, 6}},
        {"longer than a record", LONG, {1, 2, 3, 4, 5}, 0, {1, 2, 3, 4, 5}},
        {"a real truncated", DOUBLE, {-2.75}, 2, {-2}},
    };
    for (const s_case& c : cases) {
        value.make_vector(c.type, int64_t(c.values.size()), false);
        convert_elements(int64_t(c.values.size()), DOUBLE, c.values.data(), c.type, value.address());
        assoc_write(cell, c.record, value);
        std::memcpy(&expected[size_t(c.record) * 12], c.written.data(), c.written.size() * 4);
        EXPECT_EQ(file_bytes(4), expected) << c.what;
        EXPECT_EQ(value.type(), c.type) << c.what;
    }
    for (c_data* c : {&templ, &cell, &value}) c->undef();
}

}  // namespace
}  // namespace tl::test
