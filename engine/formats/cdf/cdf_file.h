// One open CDF of our CDF library. Its description (variables, attributes, entries) is held in
// memory; the records of uncompressed variables stay in the files: the one opened, read in place,
// and a work file beside it that takes what is written and becomes the file at close. The records
// of a multi-file CDF's variables are held in memory and written to their own files at close. A selection
// (variable, records, dimensions, attribute, entry) is kept per file, as the operations on data
// and entries work on what was selected last.
#pragma once

#include "formats/cdf/cdf_store.h"
#include "formats/cdf/cdf_types.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tl::cdf {

struct s_entry {
    int32_t type = 0;
    int32_t num_elems = 0;
    std::vector<uint8_t> value;  // host form
};

struct s_attribute {
    std::string name;
    int32_t scope = GLOBAL_SCOPE;
    std::map<int32_t, s_entry> entries;    // gEntries or rEntries
    std::map<int32_t, s_entry> z_entries;  // zEntries
};

// Records first .. last of a variable in one of the files, in the file's encoding. A block of the
// work file is a data record of its own (its header just before `offset`), written in place at
// close; blocks of the opened file are copied.
struct s_block {
    int32_t first = 0, last = -1;
    bool in_work = false;
    uint64_t offset = 0;  // of record `first`
};

struct s_variable {
    std::string name;
    int32_t type = 0;
    int32_t num_elems = 1;
    std::vector<int32_t> dims;  // zVariables only; rVariables use the file's
    std::vector<int32_t> dim_varys;
    bool rec_vary = true;
    bool pad_set = false;
    std::vector<uint8_t> pad;  // one value (num_elems elements), host form
    int32_t max_rec = -1;
    std::vector<uint8_t> written;  // per record up to max_rec: not virtual
    int32_t sparse_records = NO_SPARSERECORDS;
    // Compressed variables, and those whose records were deleted, are held in memory: records
    // 0 .. max_rec, physical (varying) shape, host form. Others keep their records in blocks.
    bool in_memory = false;
    std::vector<uint8_t> data;
    std::vector<s_block> blocks;  // sorted by first record, disjoint
    int32_t compression = NO_COMPRESSION;
    int32_t gzip_level = 0;
    int32_t blocking = 0;
    int32_t initial_recs = 0;
    int32_t cache_size = 1;  // stored and reported only
};

// The records and element block a hyper operation works on, in the library's dimension order.
struct s_hyper {
    int32_t rec_start = 0, rec_count = 1, rec_interval = 1;
    std::vector<int32_t> indices, counts, intervals;
};

// A variable's extents and dimension variances (library order) as the caller sees them.
struct s_shape {
    std::vector<int32_t> dims, varys;
};

// How many entries of each kind an attribute has and the highest entry number (-1: none).
struct s_entry_counts {
    int32_t num_g = 0, max_g = -1, num_r = 0, max_r = -1, num_z = 0, max_z = -1;
};

class c_cdf_file {
public:
    // Opening reads and checks the description and every index (the records are read when asked
    // for); a bad or truncated file gives a status below CDF_WARN. When a file of its own was the
    // fault (a variable file of a multi-file CDF), `fault` names it and says what was wrong.
    static status open(const std::string& path, std::unique_ptr<c_cdf_file>& out, std::string* fault = nullptr);
    static status create(const std::string& path, int32_t n_dims, const int32_t* dims, std::unique_ptr<c_cdf_file>& out);
    ~c_cdf_file();
    // Writes the file when it changed (unless read-only; a new file is always finished); the
    // object is finished afterwards.
    status close();
    // Closes and removes the file.
    status remove();

    // File settings.
    const std::string& path() const { return path_; }
    int32_t encoding() const { return encoding_; }
    int32_t decoding() const { return decoding_; }
    int32_t majority() const { return majority_; }
    int32_t format() const { return format_; }
    // The file of a variable of a multi-file CDF: the CDF's name without ".cdf", then ".v" (an
    // rVariable) or ".z" and the variable's number (upper case for a name in ".CDF").
    static std::string variable_file_name(const std::string& cdf_path, bool z, int32_t number);
    int32_t version() const { return version_; }
    int32_t release() const { return release_; }
    int32_t increment() const { return increment_; }
    const std::string& copyright() const { return copyright_; }
    status set_encoding(int32_t encoding);
    status set_decoding(int32_t decoding);
    status set_majority(int32_t majority);
    status set_format(int32_t format);
    status set_readonly(bool on);
    bool readonly() const { return readonly_; }
    status set_zmode(int32_t mode);
    int32_t zmode() const { return zmode_; }
    status set_neg_to_pos(bool on);
    bool neg_to_pos() const { return neg_to_pos_; }
    status set_checksum(int32_t kind);
    int32_t checksum() const { return checksum_; }
    status set_compression(int32_t kind, int32_t level);
    int32_t compression() const { return compression_; }
    int32_t compression_level() const { return compression_level_; }
    const std::vector<int32_t>& r_dims() const { return r_dims_; }
    int32_t num_vars(bool z) const;
    int32_t num_attrs() const { return int32_t(attrs_.size()); }
    int32_t num_attrs_of_scope(int32_t scope) const;
    int32_t r_max_rec() const;
    int32_t z_max_rec() const;
    // The highest MAXREC of the variables of a kind as the caller sees them (zMode on: every
    // variable is a zVariable).
    int32_t seen_max_rec(bool z) const;

    // Variables: numbers are per kind (rVariables, zVariables). zMode on turns rVariables into
    // zVariables as the caller sees them.
    status var_number(const std::string& name, bool z, int32_t& number) const;
    status create_var(bool z, const std::string& name, int32_t type, int32_t num_elems, int32_t n_dims,
                      const int32_t* dims, bool rec_vary, const int32_t* dim_varys, int32_t& number);
    status delete_var(bool z, int32_t number);
    status rename_var(bool z, int32_t number, const std::string& name);
    s_variable* variable(bool z, int32_t number);
    const s_variable* variable(bool z, int32_t number) const;
    // The variable's extents as the file holds them (library order).
    std::vector<int32_t> var_dims(const s_variable& v) const;
    // The shape the caller sees: zMode 2 hides the NOVARY dimensions of an rVariable, so it has
    // only its varying ones. False when there is no such variable.
    bool seen_shape(bool z, int32_t number, s_shape& out) const;
    // A hyper selection over the seen shape turned into one over the file's: the hidden
    // dimensions are addressed at index 0, count 1.
    s_hyper file_hyper(bool z, int32_t number, const s_hyper& seen) const;
    status set_pad(bool z, int32_t number, const void* value);
    status get_pad(bool z, int32_t number, void* value) const;
    status set_var_compression(bool z, int32_t number, int32_t kind, int32_t level);
    status set_blocking(bool z, int32_t number, int32_t factor);
    status allocate_records(bool z, int32_t number, int32_t count);
    status delete_records(bool z, int32_t number, int32_t first, int32_t last);
    // Hyper reads and writes over the host-form buffer of counts (innermost the last dimension
    // for row major, the first for column major); values whose records were never written are
    // the pad value (for previous sparse records those of the last record written before, when
    // there is one), and a read of such records gives VIRTUAL_RECORD_DATA. The selection is
    // over the seen shape.
    status put_hyper(bool z, int32_t number, const s_hyper& seen, const void* buffer);
    status get_hyper(bool z, int32_t number, const s_hyper& seen, void* buffer) const;

    // Attributes and entries; scope 1 global, 2 variable. Entry kinds: 0 gEntry/rEntry, 1 zEntry.
    // zMode on: a variable attribute has no rEntries, and its zEntry k is the rEntry k for
    // k < the number of rVariables, else the zEntry k minus that number.
    status attr_number(const std::string& name, int32_t& number) const;
    status create_attr(const std::string& name, int32_t scope, int32_t& number);
    status delete_attr(int32_t number);
    status rename_attr(int32_t number, const std::string& name);
    s_attribute* attribute(int32_t number);
    const s_attribute* attribute(int32_t number) const;
    status put_entry(int32_t attr, bool z, int32_t entry, int32_t type, int32_t num_elems, const void* value);
    status delete_entry(int32_t attr, bool z, int32_t entry);
    const s_entry* entry(int32_t attr, bool z, int32_t entry) const;
    // The entry numbers of a kind in ascending order, and the counts, as the caller sees them.
    std::vector<int32_t> entry_numbers(int32_t attr, bool z) const;
    s_entry_counts entry_counts(int32_t attr) const;

    // A read-only file object over an image, with no file behind it.
    static status parse_image(const std::vector<uint8_t>& image, std::unique_ptr<c_cdf_file>& out);
    // The file image the next close would write.
    status serialize(std::vector<uint8_t>& image);

    // Cache sizes: stored and reported only.
    int32_t cache_size = 300, r_vars_cache_size = 1, z_vars_cache_size = 1;
    // The index of a variable as a close writes it: index records and their entries (one per
    // block and per run of records never written).
    void index_counts(const s_variable& v, int32_t& records, int32_t& entries) const;

    // The selection of the file (the state of the call sequence).
    struct s_selection {
        bool z = false;
        int32_t var = -1;
        int32_t attr = -1;
        int32_t entry = -1;
        bool entry_z = false;
        s_hyper r_hyper, z_hyper;
    } selected;

private:
    c_cdf_file() = default;
    // The numbering callers see (zMode) to the file's own; false when no such variable can exist.
    bool resolve(bool& z, int32_t& number) const;
    // The same for the entries of a variable attribute.
    bool resolve_entry(const s_attribute& a, bool& z, int32_t& number) const;
    status var_number_raw(const std::string& name, bool z, int32_t& number) const;
    int64_t values_per_record(const s_variable& v) const;   // physical (varying) values
    int64_t value_bytes(const s_variable& v) const { return int64_t(type_size(v.type)) * v.num_elems; }
    int64_t record_bytes(const s_variable& v) const { return values_per_record(v) * value_bytes(v); }
    // The encoding of the bytes in the files, and whether they differ from the host form.
    int32_t file_encoding() const { return encoding_ == HOST_ENCODING ? IBMPC_ENCODING : encoding_; }
    bool converts() const;
    void ensure_records(s_variable& v, int32_t last);
    // Blocks of the work file for records first .. last not yet in one (pad-filled unless a write
    // of whole records fills them at once); records of the opened file are moved over.
    status cover_records(s_variable& v, int32_t first, int32_t last, bool whole_records);
    const s_block* block_of(const s_variable& v, int32_t record) const;
    c_store& store_of(const s_block& b) const { return b.in_work ? work_ : source_; }
    // Reads every record into memory: the variable is held there from now on.
    status load_into_memory(s_variable& v);
    // Before a write of the file: the records of a variable with previous sparse records that
    // were never written are given the values they read as, since the file is written without
    // sparse records.
    status settle_previous_records();
    status ensure_work();
    status start_work(int fd, const std::string& path);
    // Parses the opened store (the reader of open and parse_image).
    static status parse(c_cdf_file& file);
    // Writes the whole file into a store: the work file (its blocks stay in place) or an image.
    status finish(c_store& out);
    // The variable files of a multi-file CDF: written at close, removed past the last variable.
    status write_variable_files();
    void remove_variable_files();
    std::vector<s_variable>& vars(bool z) { return z ? z_vars_ : r_vars_; }
    const std::vector<s_variable>& vars(bool z) const { return z ? z_vars_ : r_vars_; }

    std::string path_;
    int32_t version_ = 3, release_ = 9, increment_ = 0;
    int32_t encoding_ = HOST_ENCODING, decoding_ = HOST_ENCODING, majority_ = ROW_MAJOR;
    std::string copyright_;
    bool readonly_ = false, neg_to_pos_ = false, dirty_ = false, closed_ = false;
    int32_t zmode_ = 0, checksum_ = 0, compression_ = NO_COMPRESSION, compression_level_ = 0;
    int32_t format_ = SINGLE_FILE;
    int32_t opened_files_[2] = {0, 0};  // variable files of a multi-file CDF when it was opened
    std::vector<int32_t> r_dims_;
    std::vector<s_variable> r_vars_, z_vars_;
    std::vector<s_attribute> attrs_;
    mutable c_store source_, work_;
    std::string work_path_;
    std::string fault_;  // what open's parse found wrong with a file of its own
    uint64_t work_end_ = 0;  // where the next block of the work file goes
    bool work_in_place_ = false;  // a file created here: the work file is the file itself
};

// The switches that hold for files created afterwards (2.7 layout) and for opening (validation).
void set_file_backward(bool on);
bool file_backward();
void set_validate(bool on);
bool validate();

// Library identity.
constexpr int32_t LIB_VERSION = 3;
constexpr int32_t LIB_RELEASE = 9;
constexpr int32_t LIB_INCREMENT = 0;
constexpr char LIB_SUBINCREMENT = ' ';
const char* lib_copyright();

}  // namespace tl::cdf
