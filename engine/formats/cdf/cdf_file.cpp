/*
 * Holds an open CDF's settings, variables, records and attributes, and answers the calls that
 * change or read them. A variable keeps its records in one of two ways: in memory in host form, or
 * as blocks in the opened file or the work file in the file's encoding. put_hyper and get_hyper
 * share one walker that turns a selection into runs of consecutive values, then copy those runs to
 * or from whichever place holds them. Callers number variables as the zMode shows them, and
 * resolve turns that into a list and an index. Changes to the file's content set dirty_.
 */
#include "formats/cdf/cdf_file.h"

#include "formats/cdf/cdf_encoding.h"
#include "formats/cdf/cdf_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::cdf {

namespace {

// One switch for the whole process. create reads it while it makes a file, so turning it later
// leaves the version of a file already created as it was.
bool backward_switch = false;

const char default_copyright[] = "Tamrel CDF library: our own implementation of the CDF file format.";

// With varys, the non-varying dimensions are left out: {3, 4} with varys {1, 0} gives 3. No
// dimensions at all give 1, the single value of a scalar record.
int64_t product(const std::vector<int32_t>& d, const std::vector<int32_t>* varys) {
    int64_t n = 1;
    for (size_t i = 0; i < d.size(); ++i)
        if (!varys || (*varys)[i]) n *= d[i];
    return n;
}

}  // namespace

// Repeats the pattern over the target; a target shorter than the pattern gets just its beginning.
// target may be the pattern itself, whose first copy is then already in place, but the two must
// not overlap in part.
void fill_pattern(uint8_t* target, int64_t bytes, const uint8_t* pattern, size_t n) {
    if (bytes <= 0 || n == 0) return;
    const int64_t first = std::min<int64_t>(bytes, int64_t(n));
    if (target != pattern) std::memcpy(target, pattern, size_t(first));
    // Doubling copies of what is already there.
    for (int64_t done = first; done < bytes;) {
        // A 4-byte pattern over 20 bytes grows 4, 8, 16, 20. What is done stays a whole number of
        // patterns until the last copy, so copying from the start keeps the phase, and as now <=
        // done the ranges do not overlap.
        const int64_t now = std::min(done, bytes - done);
        std::memcpy(target + done, target, size_t(now));
        done += now;
    }
}

void swap_elements(int32_t type, int64_t n, void* data) {
    int32_t size = type_size(type);
    // An EPOCH16 is two doubles. Reversing its 16 bytes at once would also exchange the two
    // halves.
    if (type == CDF_EPOCH16) {
        size = 8;
        n *= 2;
    }
    if (size <= 1) return;
    uint8_t* p = static_cast<uint8_t*>(data);
    for (int64_t i = 0; i < n; ++i, p += size) std::reverse(p, p + size);
}

void set_file_backward(bool on) { backward_switch = on; }
bool file_backward() { return backward_switch; }
// The setting lives in the environment, so it holds for the whole process and is passed on to
// programs it starts.
void set_validate(bool on) { setenv("CDF_VALIDATE", on ? "yes" : "no", 1); }
bool validate() {
    const char* v = getenv("CDF_VALIDATE");
    // Validation is on unless the variable says "no", in upper or lower case; unset or any other
    // text means on.
    return !v || strcasecmp(v, "no") != 0;
}
const char* lib_copyright() { return default_copyright; }

// ---- opening, creating, closing

status c_cdf_file::create(const std::string& path, int32_t n_dims, const int32_t* dims,
                          std::unique_ptr<c_cdf_file>& out) {
    if (n_dims < 0 || n_dims > CDF_MAX_DIMS) return BAD_NUM_DIMS;
    for (int32_t i = 0; i < n_dims; ++i)
        if (dims[i] < 1) return BAD_DIM_SIZE;
    // This check gives an existing path its own status. O_EXCL below still refuses a file that
    // appears between the two calls, which then comes back as CDF_CREATE_ERROR.
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return CDF_EXISTS;
    // A new file is its own work file: written in place, finished at close.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return CDF_CREATE_ERROR;
    std::unique_ptr<c_cdf_file> file(new c_cdf_file());
    file->path_ = path;
    file->r_dims_.assign(dims, dims + n_dims);
    file->copyright_ = default_copyright;
    if (backward_switch) {
        file->version_ = 2;
        file->release_ = 7;
    }
    file->dirty_ = true;
    const status s = file->start_work(fd, path);
    if (s != CDF_OK) return s;
    file->work_in_place_ = true;
    // The caller's pointer is set only on success; on the earlier returns the half-made object
    // goes away with the unique_ptr.
    out = std::move(file);
    return CDF_OK;
}

// ---- settings

status c_cdf_file::set_encoding(int32_t encoding) {
    if (!encoding_supported(encoding)) return BAD_ENCODING;
    // Records already in the work file are in the encoding they were written in.
    for (const std::vector<s_variable>* list : {&r_vars_, &z_vars_})
        for (const s_variable& v : *list)
            if (!v.blocks.empty()) return CANNOT_CHANGE;
    // The file has to name a definite encoding, so the host's is stored as the one it stands for.
    encoding_ = encoding == HOST_ENCODING ? IBMPC_ENCODING : encoding;
    dirty_ = true;
    return CDF_OK;
}

status c_cdf_file::set_decoding(int32_t decoding) {
    if (!encoding_supported(decoding)) return BAD_ENCODING;
    // A choice of this open handle and not part of the file, so dirty_ stays as it is.
    decoding_ = decoding;
    return CDF_OK;
}

status c_cdf_file::set_majority(int32_t majority) {
    if (majority != ROW_MAJOR && majority != COLUMN_MAJOR) return BAD_MAJORITY;
    // walk_hyper_rows takes its strides from majority_, so changing it under existing variables
    // would give their stored values other indices.
    if (!r_vars_.empty() || !z_vars_.empty()) return CANNOT_CHANGE;
    majority_ = majority;
    dirty_ = true;
    return CDF_OK;
}

status c_cdf_file::set_format(int32_t format) {
    if (format != SINGLE_FILE && format != MULTI_FILE) return BAD_FORMAT;
    // Asking for the format already set succeeds even when the file is read-only or has variables.
    if (format == format_) return CDF_OK;
    if (readonly_) return READ_ONLY_MODE;
    // Records are kept one way or the other from the first variable on.
    if (!r_vars_.empty() || !z_vars_.empty()) return CANNOT_CHANGE;
    // Multi-file CDFs and compression exclude each other. set_compression and set_var_compression
    // refuse the pair from the other side.
    if (format == MULTI_FILE && compression_ != NO_COMPRESSION) return CANNOT_CHANGE;
    format_ = format;
    dirty_ = true;
    return CDF_OK;
}

// "data.cdf" gives "data.z3" for zVariable 3, and "DATA.CDF" gives "DATA.V0" for rVariable 0. A
// mixed-case ending such as ".Cdf" is removed too but gets the lower-case letter. Any other ending
// stays in the stem, as does a path that is nothing but ".cdf".
std::string c_cdf_file::variable_file_name(const std::string& cdf_path, bool z, int32_t number) {
    std::string stem = cdf_path;
    bool upper = false;
    if (stem.size() > 4 && strcasecmp(stem.c_str() + stem.size() - 4, ".cdf") == 0) {
        upper = stem.compare(stem.size() - 4, 4, ".CDF") == 0;
        stem.resize(stem.size() - 4);
    }
    return stem + (upper ? (z ? ".Z" : ".V") : (z ? ".z" : ".v")) + std::to_string(number);
}

status c_cdf_file::set_readonly(bool on) {
    readonly_ = on;
    return CDF_OK;
}

status c_cdf_file::set_zmode(int32_t mode) {
    if (mode < 0 || mode > 2) return BAD_zMODE;
    // Only the view changes. The same variable may have another number afterwards, so numbers
    // obtained under the old mode must be looked up again.
    zmode_ = mode;
    return CDF_OK;
}

status c_cdf_file::set_neg_to_pos(bool on) {
    neg_to_pos_ = on;
    return CDF_OK;
}

status c_cdf_file::set_checksum(int32_t kind) {
    if (kind != 0 && kind != 1) return BAD_ARGUMENT;
    if (readonly_) return READ_ONLY_MODE;
    checksum_ = kind;
    dirty_ = true;
    return CDF_OK;
}

status c_cdf_file::set_compression(int32_t kind, int32_t level) {
    if (!compression_known(kind)) return UNKNOWN_COMPRESSION;
    if (kind == GZIP_COMPRESSION && (level < 1 || level > 9)) return BAD_COMPRESSION_PARM;
    if (readonly_) return READ_ONLY_MODE;
    if (kind != NO_COMPRESSION && format_ == MULTI_FILE) return CANNOT_COMPRESS;
    compression_ = kind;
    // The level has a meaning for gzip alone; for the other kinds whatever was passed is dropped
    // and 0 kept.
    compression_level_ = kind == GZIP_COMPRESSION ? level : 0;
    dirty_ = true;
    return CDF_OK;
}

// zMode on: every variable is seen as a zVariable, the rVariables first.
bool c_cdf_file::resolve(bool& z, int32_t& number) const {
    if (!zmode_) return true;
    if (!z) return false;
    if (number >= 0 && size_t(number) < r_vars_.size()) {
        z = false;
        return true;
    }
    number -= int32_t(r_vars_.size());
    return true;
}

int32_t c_cdf_file::num_vars(bool z) const {
    // Under zMode there are no rVariables to be seen, so their count is 0 and the z count covers
    // both lists.
    if (zmode_) return z ? int32_t(r_vars_.size() + z_vars_.size()) : 0;
    return int32_t(vars(z).size());
}

int32_t c_cdf_file::num_attrs_of_scope(int32_t scope) const {
    int32_t n = 0;
    for (const s_attribute& a : attrs_) n += a.scope == scope;
    return n;
}

// The highest record number of the rVariables, not a count: -1 when there are none or none has
// records.
int32_t c_cdf_file::r_max_rec() const {
    int32_t m = -1;
    for (const s_variable& v : r_vars_) m = std::max(m, v.max_rec);
    return m;
}

int32_t c_cdf_file::z_max_rec() const {
    int32_t m = -1;
    for (const s_variable& v : z_vars_) m = std::max(m, v.max_rec);
    return m;
}

int32_t c_cdf_file::seen_max_rec(bool z) const {
    if (!zmode_) return z ? z_max_rec() : r_max_rec();
    return z ? std::max(r_max_rec(), z_max_rec()) : -1;
}

// ---- variables

status c_cdf_file::var_number(const std::string& name, bool z, int32_t& number) const {
    if (zmode_) {
        if (!z) return NO_SUCH_VAR;
        // rVariables are searched first and keep their index, zVariables are moved up by the
        // number of rVariables. This is the numbering that resolve undoes.
        if (var_number_raw(name, false, number) == CDF_OK) return CDF_OK;
        if (var_number_raw(name, true, number) != CDF_OK) return NO_SUCH_VAR;
        number += int32_t(r_vars_.size());
        return CDF_OK;
    }
    return var_number_raw(name, z, number);
}

// Gives the index in one list, whatever the zMode. number is left alone when the name is not
// found.
status c_cdf_file::var_number_raw(const std::string& name, bool z, int32_t& number) const {
    const std::vector<s_variable>& list = vars(z);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name) {
            number = int32_t(i);
            return CDF_OK;
        }
    return NO_SUCH_VAR;
}

status c_cdf_file::create_var(bool z, const std::string& name, int32_t type, int32_t num_elems, int32_t n_dims,
                              const int32_t* dims, bool rec_vary, const int32_t* dim_varys, int32_t& number) {
    if (readonly_) return READ_ONLY_MODE;
    if (name.empty()) return BAD_VAR_NAME;
    if (type_size(type) == 0) return BAD_DATA_TYPE;
    // Only the character types may hold more than one element per value, as strings; the other
    // types need exactly 1.
    if (num_elems < 1 || (type != CDF_CHAR && type != CDF_UCHAR && num_elems != 1)) return BAD_NUM_ELEMS;
    int32_t existing;
    // Names are unique over both lists, since zMode shows them as one and a name has to lead to
    // one variable.
    if (var_number_raw(name, false, existing) == CDF_OK || var_number_raw(name, true, existing) == CDF_OK)
        return VAR_EXISTS;
    s_variable v;
    v.name = name.substr(0, CDF_VAR_NAME_LEN256);
    v.type = type;
    v.num_elems = num_elems;
    v.rec_vary = rec_vary;
    // An rVariable takes the dimensions of the file, so n_dims and dims are ignored for it and
    // v.dims stays empty; var_dims supplies them later.
    const int32_t n = z ? n_dims : int32_t(r_dims_.size());
    if (z) {
        if (n_dims < 0 || n_dims > CDF_MAX_DIMS) return BAD_NUM_DIMS;
        for (int32_t i = 0; i < n_dims; ++i)
            if (dims[i] < 1) return BAD_DIM_SIZE;
        v.dims.assign(dims, dims + n_dims);
    }
    v.dim_varys.assign(size_t(n), 1);
    for (int32_t i = 0; i < n; ++i) v.dim_varys[size_t(i)] = dim_varys ? (dim_varys[i] != 0) : 1;
    // The pad is one full value in host form: a string of 5 characters gets the type's default 5
    // times. pad_set is not touched, which is how get_pad tells a default from a value that was
    // given.
    v.pad.resize(size_t(value_bytes(v)));
    for (int32_t i = 0; i < num_elems; ++i) default_pad(type, v.pad.data() + int64_t(i) * type_size(type));
    // The records of a multi-file CDF's variable are written to its own file at close.
    v.in_memory = format_ == MULTI_FILE;
    vars(z).push_back(std::move(v));
    number = int32_t(vars(z).size()) - 1;
    // The caller gets the seen number. An rVariable created under zMode instead gets its list
    // index and moves the seen numbers of the zVariables up by one.
    if (zmode_ && z) number += int32_t(r_vars_.size());
    dirty_ = true;
    // VAR_NAME_TRUNC comes after the variable was added and number was set, so it is a notice and
    // not a failure.
    return name.size() > size_t(CDF_VAR_NAME_LEN256) ? VAR_NAME_TRUNC : CDF_OK;
}

// Resolves its own copies of z and number, so the caller's stay seen numbers; one who needs the
// list index as well calls resolve afterwards. The pointer goes into a vector and is stale once a
// variable is created or deleted. Numbers out of range, negative ones included, give nullptr.
s_variable* c_cdf_file::variable(bool z, int32_t number) {
    if (!resolve(z, number)) return nullptr;
    std::vector<s_variable>& list = vars(z);
    return number >= 0 && size_t(number) < list.size() ? &list[size_t(number)] : nullptr;
}

const s_variable* c_cdf_file::variable(bool z, int32_t number) const {
    if (!resolve(z, number)) return nullptr;
    const std::vector<s_variable>& list = vars(z);
    return number >= 0 && size_t(number) < list.size() ? &list[size_t(number)] : nullptr;
}

status c_cdf_file::delete_var(bool z, int32_t number) {
    if (readonly_) return READ_ONLY_MODE;
    if (!variable(z, number)) return NO_SUCH_VAR;
    // Done after the lookup, which wants the seen number. From here on z and number mean the list
    // and the index in it.
    resolve(z, number);
    vars(z).erase(vars(z).begin() + number);
    // Entries of the variables after it move down one number.
    for (s_attribute& a : attrs_) {
        if (a.scope != VARIABLE_SCOPE) continue;
        std::map<int32_t, s_entry>& m = z ? a.z_entries : a.entries;
        std::map<int32_t, s_entry> moved;
        for (auto& [k, e] : m)
            if (k != number) moved[k > number ? k - 1 : k] = std::move(e);
        m = std::move(moved);
    }
    dirty_ = true;
    return CDF_OK;
}

status c_cdf_file::rename_var(bool z, int32_t number, const std::string& name) {
    if (readonly_) return READ_ONLY_MODE;
    s_variable* v = variable(z, number);
    if (!v) return NO_SUCH_VAR;
    int32_t other;
    // The variable itself is among those searched, so giving it the name it already has returns
    // VAR_EXISTS too.
    if (var_number_raw(name, false, other) == CDF_OK || var_number_raw(name, true, other) == CDF_OK) return VAR_EXISTS;
    v->name = name;
    dirty_ = true;
    return CDF_OK;
}

// Tells an rVariable by its address inside r_vars_, so v must be the element itself. A copy of an
// rVariable would be taken for a zVariable and give its empty dims.
std::vector<int32_t> c_cdf_file::var_dims(const s_variable& v) const {
    return &v >= r_vars_.data() && &v < r_vars_.data() + r_vars_.size() ? r_dims_ : v.dims;
}

bool c_cdf_file::seen_shape(bool z, int32_t number, s_shape& out) const {
    const s_variable* v = variable(z, number);
    if (!v) return false;
    out.dims = var_dims(*v);
    out.varys = v->dim_varys;
    // z now says which list the variable is in. zVariables keep their full shape in every mode; an
    // rVariable of {10, 20} varying only in the first dimension is seen as {10} in zMode 2.
    resolve(z, number);
    if (zmode_ != 2 || z) return true;
    // zMode 2: an rVariable keeps only its varying dimensions.
    s_shape kept;
    for (size_t d = 0; d < out.dims.size(); ++d)
        if (out.varys[d]) {
            kept.dims.push_back(out.dims[d]);
            kept.varys.push_back(1);
        }
    out = std::move(kept);
    return true;
}

// The way back from seen_shape: puts the dimensions hidden by zMode 2 into the selection again,
// each as index 0, count 1, interval 1. For varys {1, 0} a seen index {4} becomes {4, 0}. An
// unknown variable gives the selection back unchanged, and the callers find it missing by their
// own lookup.
s_hyper c_cdf_file::file_hyper(bool z, int32_t number, const s_hyper& seen) const {
    const s_variable* v = variable(z, number);
    resolve(z, number);
    if (zmode_ != 2 || z || !v) return seen;
    if (std::all_of(v->dim_varys.begin(), v->dim_varys.end(), [](int32_t d) { return d != 0; })) return seen;
    s_hyper h = seen;
    h.indices.clear();
    h.counts.clear();
    h.intervals.clear();
    const size_t given = std::min({seen.indices.size(), seen.counts.size(), seen.intervals.size()});
    size_t k = 0;
    for (size_t d = 0; d < v->dim_varys.size(); ++d) {
        if (!v->dim_varys[d]) {
            h.indices.push_back(0);
            h.counts.push_back(1);
            h.intervals.push_back(1);
            continue;
        }
        // Too short a selection stays too short, and the walk refuses it.
        if (k >= given) break;
        h.indices.push_back(seen.indices[k]);
        h.counts.push_back(seen.counts[k]);
        h.intervals.push_back(seen.intervals[k]);
        ++k;
    }
    return h;
}

// Counts the values stored per record, where a non-varying dimension takes the room of one.
int64_t c_cdf_file::values_per_record(const s_variable& v) const {
    const std::vector<int32_t> d = var_dims(v);
    return product(d, &v.dim_varys);
}

status c_cdf_file::set_pad(bool z, int32_t number, const void* value) {
    if (readonly_) return READ_ONLY_MODE;
    s_variable* v = variable(z, number);
    if (!v) return NO_SUCH_VAR;
    // value must hold one whole value of the variable in host form. Unwritten records read by
    // get_hyper follow the new pad at once; values left out of records that were partly written
    // keep the pad they were filled with.
    std::memcpy(v->pad.data(), value, v->pad.size());
    v->pad_set = true;
    dirty_ = true;
    return CDF_OK;
}

status c_cdf_file::get_pad(bool z, int32_t number, void* value) const {
    const s_variable* v = variable(z, number);
    if (!v) return NO_SUCH_VAR;
    std::memcpy(value, v->pad.data(), v->pad.size());
    // The pad is copied out in both cases; the status only says whether it was set or is the
    // type's default.
    return v->pad_set ? CDF_OK : NO_PADVALUE_SPECIFIED;
}

status c_cdf_file::set_var_compression(bool z, int32_t number, int32_t kind, int32_t level) {
    if (readonly_) return READ_ONLY_MODE;
    s_variable* v = variable(z, number);
    if (!v) return NO_SUCH_VAR;
    if (!compression_known(kind)) return UNKNOWN_COMPRESSION;
    if (kind == GZIP_COMPRESSION && (level < 1 || level > 9)) return BAD_COMPRESSION_PARM;
    if (kind != NO_COMPRESSION && format_ == MULTI_FILE) return CANNOT_COMPRESS;
    // A compressed variable is compressed as one block at close.
    if (kind != NO_COMPRESSION) {
        // Loaded before the settings change, so a read failure leaves the old compression in
        // place. Setting NO_COMPRESSION later does not move the records back into blocks.
        const status s = load_into_memory(*v);
        if (s != CDF_OK) return s;
    }
    v->compression = kind;
    v->gzip_level = kind == GZIP_COMPRESSION ? level : 0;
    dirty_ = true;
    return CDF_OK;
}

status c_cdf_file::set_blocking(bool z, int32_t number, int32_t factor) {
    if (readonly_) return READ_ONLY_MODE;
    s_variable* v = variable(z, number);
    if (!v) return NO_SUCH_VAR;
    if (factor < 0) return BAD_BLOCKING_FACTOR;
    // The number of records a new block is made for at least. 0 leaves the size to cover_records,
    // and blocks that exist are not resized.
    v->blocking = factor;
    dirty_ = true;
    return CDF_OK;
}

// Records up to `last` exist (virtual ones hold the pad value in memory).
void c_cdf_file::ensure_records(s_variable& v, int32_t last) {
    if (last <= v.max_rec) return;
    if (v.in_memory) {
        const int64_t rb = record_bytes(v);
        const int64_t old = v.max_rec + 1;
        v.data.resize(size_t((int64_t(last) + 1) * rb));
        fill_pattern(v.data.data() + old * rb, (int64_t(last) + 1 - old) * rb, v.pad.data(), v.pad.size());
    }
    v.written.resize(size_t(last) + 1, 0);
    v.max_rec = last;
}

const s_block* c_cdf_file::block_of(const s_variable& v, int32_t record) const {
    // Needs the blocks sorted by first and not overlapping. The search finds the first block that
    // starts after the record, so the one before is the only candidate. With blocks 0-9 and 20-29,
    // record 25 is in the second, while record 15 lands on 0-9, which ends too early, and gives
    // nullptr.
    const auto after = std::upper_bound(v.blocks.begin(), v.blocks.end(), record,
                                        [](int32_t r, const s_block& b) { return r < b.first; });
    if (after == v.blocks.begin()) return nullptr;
    const s_block& b = *(after - 1);
    return record <= b.last ? &b : nullptr;
}

// Makes every record from first to last lie in a block of the work file, ready to be written in
// place. whole_records is the caller's promise to write those records completely, which saves
// filling them with the pad first. max_rec and the written flags are not touched, so
// ensure_records has to follow.
status c_cdf_file::cover_records(s_variable& v, int32_t first, int32_t last, bool whole_records) {
    status s = ensure_work();
    if (s != CDF_OK) return s;
    const uint64_t rb = uint64_t(record_bytes(v));
    const s_layout& lay = version_ == 2 ? layout_v2 : layout_v3;
    const uint64_t hdr = lay.vvr_header();
    const auto vvr_header = [&](uint64_t at, uint64_t n) {
        c_image_writer h;
        h.offset(hdr + n, lay.off);
        h.i32(VVR);  // its size is written again at close
        return work_.write(at, h.bytes.data(), h.size());
    };
    std::vector<uint8_t> pad = v.pad;
    // The pad goes straight into the work file and so has to be in the file's encoding, unlike
    // v.pad.
    to_file_form(file_encoding(), v.type, v.num_elems, pad.data());
    // Records of the opened file that are written to move to the work file first.
    for (s_block& b : v.blocks) {
        if (b.in_work || b.last < first || b.first > last) continue;
        // The whole block moves even if one record of it is written, because in_work and offset
        // hold for a block as a whole. The bytes are copied unconverted, which is right as long as
        // set_encoding refuses a change while blocks exist.
        const uint64_t n = uint64_t(b.last - b.first + 1) * rb;
        const uint64_t at = work_end_;
        if (!vvr_header(at, n) || !work_.copy_from(source_, b.offset, at + hdr, n)) return CDF_WRITE_ERROR;
        b.in_work = true;
        b.offset = at + hdr;
        work_end_ = at + hdr + n;
    }
    // Then blocks for the records no block holds.
    std::vector<s_block> added;
    // i is the first block that ends at or after first. In the loop below it stays the next block
    // not yet passed, so each gap ends right before block i.
    size_t i = size_t(std::lower_bound(v.blocks.begin(), v.blocks.end(), first,
                                       [](const s_block& b, int32_t r) { return b.last < r; }) -
                      v.blocks.begin());
    for (int64_t r = first; r <= last;) {
        if (i < v.blocks.size() && v.blocks[i].first <= r) {
            r = int64_t(v.blocks[i].last) + 1;
            ++i;
            continue;
        }
        // Without a block after the gap the bound is 0x7ffffffe, so that a block's last record
        // plus one still fits an int32_t.
        const int64_t limit = i < v.blocks.size() ? int64_t(v.blocks[i].first) - 1 : int64_t(0x7ffffffe);
        const int64_t gap_end = std::min<int64_t>(last, limit);
        s_block* prev = i > 0 ? &v.blocks[i - 1] : nullptr;
        // The block before the gap may be one made in this call, which is not in v.blocks yet.
        if (!added.empty() && added.back().last == r - 1) prev = &added.back();
        const bool appends = prev && prev->in_work && prev->last == r - 1;
        const bool at_tail = appends && prev->offset + uint64_t(prev->last - prev->first + 1) * rb == work_end_;
        // Records beyond those written: the blocking factor, or for appends away from the end of
        // the work file a block twice the one before (up to a MiB), so that records added one at
        // a time to several variables do not each make a block.
        int64_t extra = v.blocking > 0 ? int64_t(v.blocking) - (gap_end - r + 1) : 0;
        // If the block before holds 8 records, the new one gets 16, however few are asked for,
        // unless 16 records exceed a MiB. Records larger than a MiB still get a block of at least
        // one.
        if (v.blocking == 0 && appends && !at_tail)
            extra = std::min<int64_t>(2 * (int64_t(prev->last) - prev->first + 1),
                                      std::max<int64_t>(1, int64_t((1u << 20) / rb))) -
                    (gap_end - r + 1);
        const int64_t end = std::min(limit, gap_end + std::max<int64_t>(0, extra));
        const uint64_t n = uint64_t(end - r + 1) * rb;
        // Only the part the caller will write goes without the pad. The extra records after it are
        // filled in any case, as they may be read later without having been written whole.
        const uint64_t written_part = whole_records ? uint64_t(gap_end - r + 1) * rb : 0;
        if (at_tail) {
            // The block before ends the work file: it grows.
            if (!work_.fill(work_end_ + written_part, n - written_part, pad.data(), pad.size())) return CDF_WRITE_ERROR;
            // Growing needs no new header and leaves the order of the blocks as it was. The bounds
            // move after the fill has succeeded, so a failed write does not leave them claiming
            // records that are not there.
            prev->last = int32_t(end);
            work_end_ += n;
        } else {
            // Large blocks start their records on a page, which the file system writes faster;
            // the bytes skipped are an unused record.
            if (n >= (uint64_t(1) << 20)) {
                // If the records would start at 5000, skip is 3192 and they start at 8192. A gap
                // too small to hold the unused record's own header is widened by a page, which
                // keeps the alignment.
                uint64_t skip = (4096 - (work_end_ + hdr) % 4096) % 4096;
                if (skip > 0 && skip < lay.uir_size()) skip += 4096;
                if (skip > 0) {
                    c_image_writer u;
                    u.offset(skip, lay.off);
                    u.i32(UIR);
                    u.offset(0, lay.off);
                    u.offset(0, lay.off);
                    if (!work_.write(work_end_, u.bytes.data(), u.size())) return CDF_WRITE_ERROR;
                    work_end_ += skip;
                }
            }
            s_block b;
            b.first = int32_t(r);
            b.last = int32_t(end);
            b.in_work = true;
            b.offset = work_end_ + hdr;
            if (!vvr_header(work_end_, n) || !work_.fill(b.offset + written_part, n - written_part, pad.data(), pad.size()))
                return CDF_WRITE_ERROR;
            work_end_ = b.offset + n;
            // Collected apart, since inserting into v.blocks here would shift the positions that i
            // counts on.
            added.push_back(b);
        }
        r = end + 1;
    }
    if (!added.empty()) {
        v.blocks.insert(v.blocks.end(), added.begin(), added.end());
        // block_of and the searches above depend on this order.
        std::sort(v.blocks.begin(), v.blocks.end(), [](const s_block& a, const s_block& b) { return a.first < b.first; });
    }
    return CDF_OK;
}

// Turns a variable kept in blocks into one kept in memory, in host form. The data is gathered in a
// local buffer and handed over at the end, so a failed read leaves the variable as it was. Nothing
// in here goes the other way.
status c_cdf_file::load_into_memory(s_variable& v) {
    if (v.in_memory) return CDF_OK;
    const int64_t rb = record_bytes(v);
    std::vector<uint8_t> data(size_t((int64_t(v.max_rec) + 1) * rb));
    fill_pattern(data.data(), int64_t(data.size()), v.pad.data(), v.pad.size());
    for (const s_block& b : v.blocks) {
        // A block may reach past max_rec, as cover_records makes room ahead.
        for (int32_t r = b.first; r <= std::min(b.last, v.max_rec); ++r) {
            // Unwritten records keep the pad value filled in above, whatever their bytes in the
            // block are.
            if (!v.written[size_t(r)]) continue;
            uint8_t* at = data.data() + int64_t(r) * rb;
            if (!store_of(b).read(b.offset + uint64_t(r - b.first) * uint64_t(rb), at, uint64_t(rb)))
                return CDF_READ_ERROR;
            to_host_form(file_encoding(), v.type, rb / type_size(v.type), at);
        }
    }
    v.data = std::move(data);
    v.blocks.clear();
    v.in_memory = true;
    return CDF_OK;
}

// Gives the unwritten records of previous-sparse variables the values they read as. With records 0
// and 3 written out of 0 to 4, records 1 and 2 get a copy of 0, and 4 a copy of 3. The written
// flags stay clear, so get_hyper still reports these records as virtual.
status c_cdf_file::settle_previous_records() {
    for (std::vector<s_variable>* list : {&r_vars_, &z_vars_}) {
        for (s_variable& v : *list) {
            if (v.sparse_records != PREV_SPARSERECORDS || v.max_rec < 0) continue;
            // Records before the first one written read as the pad value, which they hold.
            const auto first = std::find(v.written.begin(), v.written.end(), uint8_t(1));
            // Without an unwritten record after the first written one there is nothing to copy,
            // and the variable need not be loaded into memory.
            if (std::find(first, v.written.end(), uint8_t(0)) == v.written.end()) continue;
            const status s = load_into_memory(v);
            if (s != CDF_OK) return s;
            const int64_t rb = record_bytes(v);
            int64_t last = -1;
            for (int64_t r = 0; r <= v.max_rec; ++r) {
                if (v.written[size_t(r)])
                    last = r;
                else if (last >= 0)
                    std::memcpy(v.data.data() + r * rb, v.data.data() + last * rb, size_t(rb));
            }
        }
    }
    return CDF_OK;
}

status c_cdf_file::allocate_records(bool z, int32_t number, int32_t count) {
    if (readonly_) return READ_ONLY_MODE;
    s_variable* v = variable(z, number);
    if (!v) return NO_SUCH_VAR;
    if (count < 0) return BAD_ALLOCATE_RECS;
    if (int64_t(count) * values_per_record(*v) > max_values) return BAD_ALLOCATE_RECS;
    // The records are written at once, holding the pad value.
    v->initial_recs = count;
    if (count > 0) {
        if (!v->in_memory) {
            const status s = cover_records(*v, 0, count - 1, false);
            if (s != CDF_OK) return s;
        }
        ensure_records(*v, count - 1);
        // The flags make the allocated records count as written, so reading them gives no
        // VIRTUAL_RECORD_DATA. ensure_records has to come first, as it makes written long enough
        // for count.
        std::fill(v->written.begin(), v->written.begin() + count, 1);
    }
    dirty_ = true;
    return CDF_OK;
}

status c_cdf_file::delete_records(bool z, int32_t number, int32_t first, int32_t last) {
    if (readonly_) return READ_ONLY_MODE;
    s_variable* v = variable(z, number);
    if (!v) return NO_SUCH_VAR;
    if (first < 0 || last < first) return BAD_REC_NUM;
    // Also the way out for a variable without records, whose max_rec is -1.
    if (first > v->max_rec) return CDF_OK;
    // The records after them move down: the variable is held in memory from now on.
    const status loaded = load_into_memory(*v);
    if (loaded != CDF_OK) return loaded;
    // last may lie past the end; it is cut before the erases, which need it inside data and
    // written.
    last = std::min(last, v->max_rec);
    const int64_t rb = record_bytes(*v);
    v->data.erase(v->data.begin() + first * rb, v->data.begin() + (int64_t(last) + 1) * rb);
    v->written.erase(v->written.begin() + first, v->written.begin() + last + 1);
    // Deleting 2 to 4 of the records 0 to 9 leaves max_rec at 6, and the old record 5 is now 2.
    // The loop after this also drops unwritten records left at the end, so that max_rec names a
    // written record or is -1.
    v->max_rec -= last - first + 1;
    while (v->max_rec >= 0 && !v->written[size_t(v->max_rec)]) --v->max_rec;
    v->written.resize(size_t(v->max_rec + 1));
    v->data.resize(size_t((int64_t(v->max_rec) + 1) * rb));
    dirty_ = true;
    return CDF_OK;
}

namespace {

// Visits a hyper selection row by row: `reps` runs of `run` values, consecutive in the buffer
// from `index` on, and `step` values apart in the physical record from `value` on.
template <typename F>
status walk_hyper_rows(const std::vector<int32_t>& dims, const std::vector<int32_t>& varys, int32_t majority,
                  const s_hyper& h, F&& visit) {
    // The selection is checked before the first visit, so a bad one has no effect. The one check
    // inside the loop, on the record number, may fail after earlier records were visited.
    const size_t n = dims.size();
    if (h.indices.size() < n || h.counts.size() < n || h.intervals.size() < n) return BAD_DIM_COUNT;
    if (h.rec_start < 0) return BAD_REC_NUM;
    if (h.rec_count < 1) return BAD_REC_COUNT;
    if (h.rec_interval < 1) return BAD_REC_INTERVAL;
    int64_t per_record = 1;
    for (size_t d = 0; d < n; ++d) {
        if (h.counts[d] < 1) return BAD_DIM_COUNT;
        if (h.intervals[d] < 1) return BAD_DIM_INTERVAL;
        if (h.indices[d] < 0 || h.indices[d] >= dims[d]) return BAD_DIM_INDEX;
        // The last index touched has to lie inside the dimension: of 10, index 1 with interval 3
        // allows a count of 3 (1, 4, 7), while 4 would reach 10.
        if (int64_t(h.indices[d]) + int64_t(h.counts[d] - 1) * h.intervals[d] >= dims[d]) return BAD_DIM_COUNT;
        per_record *= h.counts[d];
    }
    // Strides of the physical record (non-varying extents count as one) in the file's majority.
    std::vector<int64_t> stride(n, 0);
    int64_t s = 1;
    for (size_t k = 0; k < n; ++k) {
        const size_t d = majority == ROW_MAJOR ? n - 1 - k : k;
        // Row-major {4, 5, 6} gives the strides 30, 6 and 1; with the middle dimension not varying
        // they are 6, 0 and 1. Stride 0 makes every index of such a dimension reach the same
        // stored value.
        if (varys[d]) {
            stride[d] = s;
            s *= dims[d];
        }
    }
    // The fastest dimensions that are varying and read with interval 1 make one contiguous run
    // (whole extents, then at most one partial extent).
    const auto order = [&](size_t k) { return majority == ROW_MAJOR ? n - 1 - k : k; };
    int64_t run = 1;
    size_t merged = 0;
    // For row-major {4, 5, 6} with indices {0, 1, 0}, counts {2, 3, 6} and intervals of 1, the
    // last dimension gives a run of 6 and the middle one makes it 18. The middle one is partial,
    // so merging ends there; the first becomes the rows, with reps 2 and step 30.
    while (merged < n) {
        const size_t d = order(merged);
        if (!varys[d] || h.intervals[d] != 1) break;
        run *= h.counts[d];
        ++merged;
        if (h.indices[d] != 0 || h.counts[d] != dims[d]) break;
    }
    // The next dimension is walked by the visitor.
    const size_t row_dim = merged < n ? order(merged) : 0;
    const int64_t reps = merged < n ? h.counts[row_dim] : 1;
    const int64_t step = merged < n ? stride[row_dim] * h.intervals[row_dim] : 0;
    std::vector<int32_t> pos(n, 0);
    int64_t index = 0;
    // Comes out even, since run and reps are products of the same counts as per_record. When all
    // dimensions have merged, or there are none, it is 1.
    const int64_t rows = per_record / (run * reps);
    for (int32_t r = 0; r < h.rec_count; ++r) {
        const int64_t record = int64_t(h.rec_start) + int64_t(r) * h.rec_interval;
        if (record > 0x7fffffff) return BAD_REC_NUM;
        std::fill(pos.begin(), pos.end(), 0);
        // index is not reset between records, so the buffer is one dense array over the whole
        // selection.
        for (int64_t i = 0; i < rows; ++i, index += run * reps) {
            int64_t value = 0;
            for (size_t d = 0; d < n; ++d)
                value += stride[d] * (int64_t(h.indices[d]) + int64_t(pos[d]) * h.intervals[d]);
            visit(int32_t(record), index, value, run, reps, step);
            // Counts pos like an odometer, fastest dimension first. The merged dimensions and the
            // row dimension are left at 0, as run and reps already cover them.
            for (size_t k = merged + 1; k < n; ++k) {
                const size_t d = order(k);
                if (++pos[d] < h.counts[d]) break;
                pos[d] = 0;
            }
        }
    }
    return CDF_OK;
}

// Visits every run of a hyper selection: the buffer index in the caller's order and the value
// index within the physical record.
template <typename F>
status walk_hyper(const std::vector<int32_t>& dims, const std::vector<int32_t>& varys, int32_t majority,
                  const s_hyper& h, F&& visit) {
    return walk_hyper_rows(dims, varys, majority, h,
                           [&](int32_t record, int64_t index, int64_t value, int64_t run, int64_t reps, int64_t step) {
                               for (int64_t i = 0; i < reps; ++i) visit(record, index + i * run, value + i * step, run);
                           });
}

// The record whose values a record reads: itself when it was written; for previous sparse
// records the last one written before it; -1 for the pad value. Records asked in rising order,
// as a hyper read asks them, resume the search where the one before ended.
class c_record_source {
public:
    explicit c_record_source(const s_variable& v) : v_(v) {}

    // For previous sparse records with 0 and 3 written, asking 1, 2 and 4 gives 0, 0 and 3. Other
    // variables get -1 for any unwritten record.
    int32_t operator()(int32_t r) {
        // asked_ is not moved here, which is harmless to the search: the next one starts from the
        // old asked_ and passes over this record as well.
        if (r <= v_.max_rec && v_.written[size_t(r)]) return r;
        if (v_.sparse_records != PREV_SPARSERECORDS) return -1;
        const int32_t top = std::min(r, v_.max_rec);
        // The first question, or one that goes back, searches downwards from the record to the
        // nearest written one.
        if (asked_ < 0 || r < asked_) {
            found_ = -1;
            for (int32_t k = top; k >= 0 && found_ < 0; --k)
                if (v_.written[size_t(k)]) found_ = k;
        } else {
            for (int32_t k = std::min(asked_, v_.max_rec) + 1; k <= top; ++k)
                if (v_.written[size_t(k)]) found_ = k;
        }
        asked_ = r;
        return found_;
    }

private:
    // Refers to the variable without copying it, so its written flags must not change while this
    // object is in use.
    const s_variable& v_;
    int32_t asked_ = -1, found_ = -1;
};

// Copies `reps` runs of n bytes, `step` bytes apart in the source, one after another.
void copy_rows(uint8_t* out, const uint8_t* in, int64_t reps, uint64_t n, int64_t step) {
    const auto rows = [&](auto size) {
        for (int64_t i = 0; i < reps; ++i, out += size, in += step) std::memcpy(out, in, size);
    };
    switch (n) {
    case 1: rows(std::integral_constant<size_t, 1>()); break;
    case 2: rows(std::integral_constant<size_t, 2>()); break;
    case 4: rows(std::integral_constant<size_t, 4>()); break;
    case 8: rows(std::integral_constant<size_t, 8>()); break;
    case 16: rows(std::integral_constant<size_t, 16>()); break;
    default:
        for (int64_t i = 0; i < reps; ++i, out += n, in += step) std::memcpy(out, in, size_t(n));
    }
}

}  // namespace

// Writes a selection in three stages: check it, prepare the bytes, then store them in memory or in
// the work file. Records that were skipped on the way to a higher one exist afterwards but stay
// unwritten.
status c_cdf_file::put_hyper(bool z, int32_t number, const s_hyper& seen, const void* buffer) {
    const s_hyper h = file_hyper(z, number, seen);
    if (readonly_) return READ_ONLY_MODE;
    s_variable* v = variable(z, number);
    if (!v) return NO_VAR_SELECTED;
    const std::vector<int32_t> dims = var_dims(*v);
    s_hyper sel = h;
    // A variable that does not vary by record has record 0 alone, so the record part of the
    // selection is replaced.
    if (!v->rec_vary) {
        sel.rec_start = 0;
        sel.rec_count = 1;
    }
    // The max calls keep this sum sensible for counts and intervals below 1, which the walk below
    // then refuses with their own status.
    const int64_t last = int64_t(sel.rec_start) + int64_t(std::max(sel.rec_count, 1) - 1) * std::max(sel.rec_interval, 1);
    if (last > 0x7ffffffe || sel.rec_start < 0) return BAD_REC_NUM;
    const int64_t vb = value_bytes(*v);
    const int64_t record_values = values_per_record(*v);
    if (record_values * (last + 1) > max_values) return BAD_MALLOC;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    // A walk that does nothing, just for its checks. Past this point records are added and the
    // index vectors are read up to dims.size(), so a bad selection must have been refused.
    status s = walk_hyper(dims, v->dim_varys, majority_, sel, [](int32_t, int64_t, int64_t, int64_t) {});
    if (s != CDF_OK) return s;
    int64_t n = int64_t(std::max(sel.rec_count, 1)) * v->num_elems;
    for (int32_t c : sel.counts) n *= c;
    // -0.0 written as 0.0 when the mode is on; records of the work file in its encoding.
    std::vector<uint8_t> prepared;
    const bool real = v->type == CDF_REAL4 || v->type == CDF_FLOAT || v->type == CDF_REAL8 || v->type == CDF_DOUBLE ||
                      v->type == CDF_EPOCH || v->type == CDF_EPOCH16;
    const bool swap = !v->in_memory && converts();
    // The caller's buffer is const, so a changed version needs a copy. Data that needs no change
    // is written straight from the caller's buffer.
    if ((neg_to_pos_ && real) || swap) prepared.assign(in, in + n * type_size(v->type));
    if (neg_to_pos_ && real) {
        const int32_t size = type_size(v->type) == 16 ? 8 : type_size(v->type);
        const int64_t count = v->type == CDF_EPOCH16 ? 2 * n : n;
        for (int64_t i = 0; i < count; ++i) {
            uint8_t* p = prepared.data() + i * size;
            if (size == 4) {
                float f;
                std::memcpy(&f, p, 4);
                // The comparison holds for both zeros, so -0.0 is replaced by 0.0 and other
                // values, NaN included, pass unchanged.
                if (f == 0.0f) f = 0.0f;
                std::memcpy(p, &f, 4);
            } else {
                double d;
                std::memcpy(&d, p, 8);
                if (d == 0.0) d = 0.0;
                std::memcpy(p, &d, 8);
            }
        }
    }
    // Comes after the zero step, which compares host-form numbers.
    if (swap) to_file_form(file_encoding(), v->type, n, prepared.data());
    if (!prepared.empty()) in = prepared.data();
    if (v->in_memory) {
        // Has to come before the walk, which writes into data and written by record number.
        ensure_records(*v, int32_t(last));
        s = walk_hyper(dims, v->dim_varys, majority_, sel, [&](int32_t record, int64_t index, int64_t value, int64_t run) {
            std::memcpy(v->data.data() + (int64_t(record) * record_values + value) * vb, in + index * vb,
                        size_t(vb * run));
            v->written[size_t(record)] = 1;
        });
        dirty_ = true;
        return s;
    }
    // Whole records written one after another need no pad value first.
    bool whole = sel.rec_interval == 1 || sel.rec_count == 1;
    // Non-varying dimensions do not count here: they hold one stored value, and any index reaches
    // it. If whole were true for a partial write, the values left out would never get the pad.
    for (size_t d = 0; d < dims.size(); ++d)
        if (v->dim_varys[d] && (sel.indices[d] != 0 || sel.counts[d] != dims[d] || sel.intervals[d] != 1)) whole = false;
    s = cover_records(*v, sel.rec_start, int32_t(last), whole);
    if (s != CDF_OK) return s;
    // Follows cover_records, so that max_rec rises only once blocks exist for the new records.
    ensure_records(*v, int32_t(last));
    dirty_ = true;
    const uint64_t rb = uint64_t(record_values * vb);
    const s_block* b = nullptr;
    bool failed = false;
    s = walk_hyper(dims, v->dim_varys, majority_, sel, [&](int32_t record, int64_t index, int64_t value, int64_t run) {
        // The block is looked up again only when the record leaves it. The pointer stays good
        // through the walk, as nothing in it adds or moves blocks.
        if (!b || record < b->first || record > b->last) b = block_of(*v, record);
        if (!b || failed) {
            failed = true;
            return;
        }
        const uint64_t at = b->offset + uint64_t(record - b->first) * rb + uint64_t(value * vb);
        if (!work_.write(at, in + index * vb, uint64_t(vb * run))) failed = true;
        v->written[size_t(record)] = 1;
    });
    if (s != CDF_OK) return s;
    return failed ? CDF_WRITE_ERROR : CDF_OK;
}

// Reads row by row, each row from one of four places: the pad, memory, a direct read or a view of
// the block. The values arrive in host form. VIRTUAL_RECORD_DATA still means a completely filled
// buffer; it tells that some records were not written themselves.
status c_cdf_file::get_hyper(bool z, int32_t number, const s_hyper& seen, void* buffer) const {
    const s_hyper h = file_hyper(z, number, seen);
    const s_variable* v = variable(z, number);
    if (!v) return NO_VAR_SELECTED;
    const std::vector<int32_t> dims = var_dims(*v);
    const int64_t vb = value_bytes(*v);
    const int64_t record_values = values_per_record(*v);
    const uint64_t rb = uint64_t(record_values * vb);
    const bool swap = !v->in_memory && converts();
    uint8_t* out = static_cast<uint8_t*>(buffer);
    bool virtual_seen = false, failed = false;
    const s_block* b = nullptr;
    const uint8_t* view = nullptr;
    uint64_t view_at = 0, view_size = 0;
    c_record_source source_of(*v);
    const status s = walk_hyper_rows(dims, v->dim_varys, majority_, h, [&](int32_t record, int64_t index, int64_t value,
                                                                           int64_t run, int64_t reps, int64_t step) {
        uint8_t* target = out + index * vb;
        const int64_t bytes = vb * run * reps;
        // A variable that does not vary by record answers every record asked for with record 0.
        const int32_t asked = v->rec_vary ? record : 0;
        const int32_t r = source_of(asked);
        if (r != asked) virtual_seen = true;
        if (r < 0) {
            // v->pad is in host form already, so these rows skip the conversion below.
            fill_pattern(target, bytes, v->pad.data(), v->pad.size());
            return;
        }
        if (v->in_memory) {
            copy_rows(target, v->data.data() + (int64_t(r) * record_values + value) * vb, reps, uint64_t(vb * run),
                      step * vb);
            return;
        }
        if (!failed && (!b || r < b->first || r > b->last)) {
            b = block_of(*v, r);
            // The view belongs to the old block, and the next one may lie in the other store.
            view = nullptr;
        }
        if (failed || !b) {
            failed = true;
            fill_pattern(target, bytes, v->pad.data(), v->pad.size());
            return;
        }
        const uint64_t n = uint64_t(vb * run);
        const uint64_t at = b->offset + uint64_t(r - b->first) * rb + uint64_t(value * vb);
        // The bytes from the start of the first run to the end of the last one, gaps included.
        const uint64_t span = uint64_t((reps - 1) * step * vb) + n;
        const uint64_t block_end = b->offset + uint64_t(b->last - b->first + 1) * rb;
        // A single run of 64 KiB or more goes straight into the caller's buffer, which saves the
        // copy through a view.
        if (reps == 1 && n >= (uint64_t(64) << 10)) {
            view = nullptr;  // reads of the store may move its window
            if (!store_of(*b).read(at, target, n)) failed = true;
        } else if (span > (uint64_t(4) << 20)) {
            view = nullptr;
            // Runs far apart (a column of a large array): each read on its own.
            c_store& store = store_of(*b);
            for (int64_t i = 0; i < reps && !failed; ++i)
                if (!store.read_through(at + uint64_t(i * step * vb), target + i * int64_t(n), n)) failed = true;
        } else {
            // Short runs of a strided selection come from a view of the block.
            if (!view || at < view_at || at + span > view_at + view_size) {
                view_at = at;
                // At least 1 MiB is viewed where the block has that much left, so that the
                // following rows find their bytes there too. The cut at the block's end keeps the
                // view within its records, and as larger spans were handled above it stays within
                // 4 MiB.
                view_size = std::min<uint64_t>(std::max<uint64_t>(span, uint64_t(1) << 20), block_end - at);
                view = at + span <= block_end ? store_of(*b).view(view_at, view_size) : nullptr;
            }
            if (view) copy_rows(target, view + (at - view_at), reps, n, step * vb);
            else failed = true;
        }
        // After a failure the later rows are filled with the pad as well, so the buffer has
        // defined contents even when CDF_READ_ERROR is returned.
        if (failed) fill_pattern(target, bytes, v->pad.data(), v->pad.size());
        else if (swap) to_host_form(file_encoding(), v->type, run * reps * v->num_elems, target);
    });
    if (s != CDF_OK) return s;
    if (failed) return CDF_READ_ERROR;
    return virtual_seen ? VIRTUAL_RECORD_DATA : CDF_OK;
}

// ---- attributes

status c_cdf_file::attr_number(const std::string& name, int32_t& number) const {
    for (size_t i = 0; i < attrs_.size(); ++i)
        if (attrs_[i].name == name) {
            number = int32_t(i);
            return CDF_OK;
        }
    return NO_SUCH_ATTR;
}

status c_cdf_file::create_attr(const std::string& name, int32_t scope, int32_t& number) {
    if (readonly_) return READ_ONLY_MODE;
    if (name.empty()) return BAD_ATTR_NAME;
    if (scope != GLOBAL_SCOPE && scope != VARIABLE_SCOPE) return BAD_SCOPE;
    int32_t existing;
    if (attr_number(name, existing) == CDF_OK) return ATTR_EXISTS;
    s_attribute a;
    a.name = name.substr(0, 256);
    a.scope = scope;
    attrs_.push_back(std::move(a));
    number = int32_t(attrs_.size()) - 1;
    dirty_ = true;
    // As with variables, ATTR_NAME_TRUNC is a notice: the attribute exists and number is set.
    return name.size() > 256 ? ATTR_NAME_TRUNC : CDF_OK;
}

status c_cdf_file::delete_attr(int32_t number) {
    if (readonly_) return READ_ONLY_MODE;
    if (!attribute(number)) return NO_SUCH_ATTR;
    // The attributes after it move down one number, and its entries go with it.
    attrs_.erase(attrs_.begin() + number);
    dirty_ = true;
    return CDF_OK;
}

status c_cdf_file::rename_attr(int32_t number, const std::string& name) {
    if (readonly_) return READ_ONLY_MODE;
    s_attribute* a = attribute(number);
    if (!a) return NO_SUCH_ATTR;
    int32_t other;
    if (attr_number(name, other) == CDF_OK) return ATTR_EXISTS;
    a->name = name;
    dirty_ = true;
    return CDF_OK;
}

s_attribute* c_cdf_file::attribute(int32_t number) {
    return number >= 0 && size_t(number) < attrs_.size() ? &attrs_[size_t(number)] : nullptr;
}

const s_attribute* c_cdf_file::attribute(int32_t number) const {
    return number >= 0 && size_t(number) < attrs_.size() ? &attrs_[size_t(number)] : nullptr;
}

// The counterpart of resolve for entries. Entries of a global attribute are not tied to variables,
// so their numbers pass unchanged in every zMode. There is no check that the variable exists.
bool c_cdf_file::resolve_entry(const s_attribute& a, bool& z, int32_t& number) const {
    if (!zmode_ || a.scope != VARIABLE_SCOPE) return true;
    if (!z) return false;
    const int32_t n_r = int32_t(r_vars_.size());
    if (number >= 0 && number < n_r) {
        z = false;
        return true;
    }
    number -= n_r;
    return true;
}

status c_cdf_file::put_entry(int32_t attr, bool z, int32_t number, int32_t type, int32_t num_elems,
                             const void* value) {
    if (readonly_) return READ_ONLY_MODE;
    s_attribute* a = attribute(attr);
    if (!a) return NO_ATTR_SELECTED;
    if (number < 0) return BAD_ENTRY_NUM;
    // Stands after the check for negative numbers: a number that was not negative stays so, as n_r
    // is taken off only from n_r upwards.
    if (!resolve_entry(*a, z, number)) return BAD_ENTRY_NUM;
    if (type_size(type) == 0) return BAD_DATA_TYPE;
    if (num_elems < 1) return BAD_NUM_ELEMS;
    s_entry e;
    e.type = type;
    e.num_elems = num_elems;
    const uint8_t* p = static_cast<const uint8_t*>(value);
    e.value.assign(p, p + int64_t(type_size(type)) * num_elems);
    (z && a->scope == VARIABLE_SCOPE ? a->z_entries : a->entries)[number] = std::move(e);
    dirty_ = true;
    return CDF_OK;
}

status c_cdf_file::delete_entry(int32_t attr, bool z, int32_t number) {
    if (readonly_) return READ_ONLY_MODE;
    s_attribute* a = attribute(attr);
    if (!a) return NO_ATTR_SELECTED;
    if (!resolve_entry(*a, z, number)) return NO_SUCH_ENTRY;
    std::map<int32_t, s_entry>& m = z && a->scope == VARIABLE_SCOPE ? a->z_entries : a->entries;
    if (!m.erase(number)) return NO_SUCH_ENTRY;
    dirty_ = true;
    return CDF_OK;
}

// The pointer goes into the attribute's own map, so use it before attributes, entries or variables
// are changed.
const s_entry* c_cdf_file::entry(int32_t attr, bool z, int32_t number) const {
    const s_attribute* a = attribute(attr);
    if (!a) return nullptr;
    if (!resolve_entry(*a, z, number)) return nullptr;
    const std::map<int32_t, s_entry>& m = z && a->scope == VARIABLE_SCOPE ? a->z_entries : a->entries;
    const auto it = m.find(number);
    return it == m.end() ? nullptr : &it->second;
}

// The numbers come out rising, as the maps are ordered and under zMode the zEntries follow from
// n_r on. With 2 rVariables, rEntries 0 and 5 and zEntries 0 and 1, the result is 0, 2, 3.
std::vector<int32_t> c_cdf_file::entry_numbers(int32_t attr, bool z) const {
    std::vector<int32_t> out;
    const s_attribute* a = attribute(attr);
    if (!a) return out;
    if (a->scope != VARIABLE_SCOPE) {
        if (!z)
            for (const auto& entry : a->entries) out.push_back(entry.first);
        return out;
    }
    if (!zmode_) {
        for (const auto& entry : z ? a->z_entries : a->entries) out.push_back(entry.first);
        return out;
    }
    if (!z) return out;
    // rEntries of the rVariables first, then the zEntries after them; entries of no variable in
    // this numbering (an rEntry past the last rVariable) are not seen.
    const int64_t n_r = int64_t(r_vars_.size());
    for (const auto& entry : a->entries)
        if (entry.first >= 0 && entry.first < n_r) out.push_back(entry.first);
    for (const auto& entry : a->z_entries)
        if (entry.first >= 0 && entry.first + n_r <= INT32_MAX) out.push_back(int32_t(entry.first + n_r));
    return out;
}

s_entry_counts c_cdf_file::entry_counts(int32_t attr) const {
    s_entry_counts c;
    const s_attribute* a = attribute(attr);
    if (!a) return c;
    const auto count = [&](bool z, int32_t& num, int32_t& max) {
        const std::vector<int32_t> numbers = entry_numbers(attr, z);
        num = int32_t(numbers.size());
        // The last number is the highest because entry_numbers returns them in rising order; -1
        // stands for no entries.
        max = numbers.empty() ? -1 : numbers.back();
    };
    // Only the counts that fit the attribute's scope are filled in; the others keep their initial
    // values. Under zMode the rEntries count as zEntries, which leaves num_r at 0 and max_r at -1.
    if (a->scope == VARIABLE_SCOPE) {
        count(false, c.num_r, c.max_r);
        count(true, c.num_z, c.max_z);
    } else {
        count(false, c.num_g, c.max_g);
    }
    return c;
}

}  // namespace tl::cdf
