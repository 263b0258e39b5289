// READ_ASCII's reader: the layout of a text table (fields, their types, groups and columns,
// the header, the delimiter and comment characters, the missing value), made from defaults, a
// template structure and keywords, and the reading of the records into one array per field.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/data_cell.h"

namespace tl {

class c_struct_desc;
class c_tpool;

struct ascii_field {
    c_data data;          // the field's array, one element per record
    std::string name;
    int32_t type = 0;     // a basic type code, or UNDEFINED for a skipped field
    int64_t group = 0;
    int64_t location = 0;  // first column (fixed columns only)
    bool done = false;     // merged into its group
    uint8_t* address = nullptr;
    int64_t stride = 0;            // bytes from one record's element to the next
    std::vector<uint8_t> missing;  // the missing value in the field's type (numbers only)
    int missing_flags = 0;         // floating-point conditions its conversion raises
};

struct ascii_reader {
    std::string file;
    std::vector<ascii_field> fields;
    std::vector<int32_t> field_counts;  // fields on each line of a record
    int32_t total_fields = 0;
    int32_t data_start = 0;
    char delimiter = ' ';
    std::string delimiter_set = " \t";
    char comment = 0;
    c_data missing;  // FLOAT 0.0 unless given
    std::array<bool, 256> separators{};  // the delimiter set as a table, made before splitting

    ascii_reader();
    ~ascii_reader();
    ascii_reader(const ascii_reader&) = delete;
    ascii_reader& operator=(const ascii_reader&) = delete;

    // The template's tags in their fixed order; `slot` names the TEMPLATE keyword in errors.
    void apply_template(c_data& templ, int32_t slot);
    // Single settings, each as the template tag of the same meaning.
    void set_data_start(c_data& value);
    void set_delimiter(c_data& value);
    void set_comment(c_data& value);
    void set_missing(c_data& value);
    // The default fields from the first data line (FLOAT, group 0, FIELD1 ...).
    void fields_from_file();
    // Reads the records: header lines appended to `header` when given, `record_start` records
    // skipped, at most `num_records` (0: all of them). Returns the records read. Numeric tables of
    // many records are parsed in parts on the pool when one is given.
    int64_t read(std::vector<std::string>* header, int32_t record_start, int32_t num_records, c_tpool* pool);
    // The structure of the fields after grouping, or LONG 0 when no record was read.
    void make_result(c_data& out, int64_t records);

private:
    c_data result;  // the structure the fields were read into, when they could be

    void mark_separators();
    std::map<int64_t, std::vector<size_t>> groups() const;
    // Tags of (first field, fields in its group); a field read into its own array has its shape.
    c_struct_desc* result_layout(const std::vector<std::pair<size_t, int64_t>>& tags, int64_t records) const;
    bool place_in_result(int64_t records);
};

// The text-to-number rules of the reader, exposed for tests: true when a number was read.
bool ascii_to_element(int32_t type, char* text, void* element);

}  // namespace tl
