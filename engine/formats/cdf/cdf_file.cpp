#include "formats/cdf/cdf_file.h"

#include "formats/cdf/cdf_bytes.h"
#include "formats/cdf/cdf_compress.h"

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

bool backward_switch = false;

constexpr uint32_t MAGIC_V3 = 0xCDF30001;
constexpr uint32_t MAGIC_V2 = 0xCDF26002;
constexpr uint32_t MAGIC_UNCOMPRESSED = 0x0000FFFF;
constexpr uint32_t MAGIC_COMPRESSED = 0xCCCC0001;
constexpr int32_t CDR = 1, GDR = 2, RVDR = 3, ADR = 4, AGREDR = 5, VXR = 6, VVR = 7, ZVDR = 8, AZEDR = 9, CCR = 10,
                  CPR = 11, CVVR = 13;
// Walks of lists and trees stop after this many records: a cycle in a bad file ends there.
constexpr int32_t max_list_walk = 1 << 20;
constexpr int32_t max_tree_depth = 64;
constexpr int64_t max_values = int64_t(1) << 40;

// The layout of one internal format: offsets and names differ between 2.x and 3.x.
struct s_layout {
    int32_t off;        // bytes of an offset and of a record size
    int32_t name;       // bytes of an attribute or variable name
    int32_t copyright;  // bytes of the copyright text
};
constexpr s_layout layout_v3{8, 256, 256};
constexpr s_layout layout_v2{4, 64, 256};

const char default_copyright[] = "Tamrel CDF library: our own implementation of the CDF file format.";

struct s_reader {
    c_image_reader in;
    s_layout lay;
    uint64_t off_at(uint64_t at) const { return lay.off == 8 ? in.u64(at) : in.u32(at); }
    // The header of the record at an offset: its size and type, checked against the image.
    bool record(uint64_t at, int32_t type, uint64_t min_size, uint64_t& size) const {
        if (!in.inside(at, uint64_t(lay.off) + 4)) return false;
        size = off_at(at);
        if (size < min_size || !in.inside(at, size)) return false;
        return in.i32(at + lay.off) == type;
    }
    std::string name(uint64_t at, uint64_t width) const {
        const char* p = reinterpret_cast<const char*>(in.at(at));
        return std::string(p, strnlen(p, width));
    }
};

bool is_null_offset(uint64_t v, const s_layout& lay) {
    return v == 0 || (lay.off == 8 ? v == ~uint64_t(0) : v == 0xFFFFFFFFu);
}

int64_t product(const std::vector<int32_t>& d, const std::vector<int32_t>* varys) {
    int64_t n = 1;
    for (size_t i = 0; i < d.size(); ++i)
        if (!varys || (*varys)[i]) n *= d[i];
    return n;
}

}  // namespace

void fill_pattern(uint8_t* target, int64_t bytes, const uint8_t* pattern, size_t n) {
    if (bytes <= 0 || n == 0) return;
    const int64_t first = std::min<int64_t>(bytes, int64_t(n));
    if (target != pattern) std::memcpy(target, pattern, size_t(first));
    // Doubling copies of what is already there.
    for (int64_t done = first; done < bytes;) {
        const int64_t now = std::min(done, bytes - done);
        std::memcpy(target + done, target, size_t(now));
        done += now;
    }
}

void swap_elements(int32_t type, int64_t n, void* data) {
    int32_t size = type_size(type);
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
void set_validate(bool on) { setenv("CDF_VALIDATE", on ? "yes" : "no", 1); }
bool validate() {
    const char* v = getenv("CDF_VALIDATE");
    return !v || strcasecmp(v, "no") != 0;
}
const char* lib_copyright() { return default_copyright; }

// ---- opening, creating, closing

status c_cdf_file::open(const std::string& path, std::unique_ptr<c_cdf_file>& out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return NO_SUCH_CDF;
    std::vector<uint8_t> image;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && st.st_size > 0) image.resize(size_t(st.st_size));
    size_t got = image.empty() ? 0 : fread(image.data(), 1, image.size(), f);
    image.resize(got);
    // A file that grew while it was read: the rest in chunks.
    uint8_t chunk[65536];
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) image.insert(image.end(), chunk, chunk + got);
    const bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) return CDF_READ_ERROR;
    std::unique_ptr<c_cdf_file> file(new c_cdf_file());
    const status s = parse(image, *file);
    if (s < CDF_WARN) return s;
    file->path_ = path;
    out = std::move(file);
    return s;
}

status c_cdf_file::parse_image(const std::vector<uint8_t>& image, std::unique_ptr<c_cdf_file>& out) {
    std::unique_ptr<c_cdf_file> file(new c_cdf_file());
    const status s = parse(image, *file);
    if (s < CDF_WARN) return s;
    file->readonly_ = true;
    file->closed_ = true;
    out = std::move(file);
    return s;
}

status c_cdf_file::create(const std::string& path, int32_t n_dims, const int32_t* dims,
                          std::unique_ptr<c_cdf_file>& out) {
    if (n_dims < 0 || n_dims > CDF_MAX_DIMS) return BAD_NUM_DIMS;
    for (int32_t i = 0; i < n_dims; ++i)
        if (dims[i] < 1) return BAD_DIM_SIZE;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return CDF_EXISTS;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) return CDF_CREATE_ERROR;
    ::close(fd);
    std::unique_ptr<c_cdf_file> file(new c_cdf_file());
    file->path_ = path;
    file->r_dims_.assign(dims, dims + n_dims);
    file->copyright_ = default_copyright;
    if (backward_switch) {
        file->version_ = 2;
        file->release_ = 7;
    }
    file->dirty_ = true;
    out = std::move(file);
    return CDF_OK;
}

status c_cdf_file::close() {
    if (closed_) return CDF_OK;
    closed_ = true;
    if (readonly_ || !dirty_) return CDF_OK;
    std::vector<uint8_t> image;
    const status s = serialize(image);
    if (s < CDF_WARN) return s;
    const std::string tmp = path_ + ".tmp-XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back(0);
    const int fd = mkstemp(name.data());
    if (fd < 0) return CDF_WRITE_ERROR;
    uint64_t done = 0;
    while (done < image.size()) {
        const ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        if (n <= 0) {
            ::close(fd);
            unlink(name.data());
            return CDF_WRITE_ERROR;
        }
        done += uint64_t(n);
    }
    fchmod(fd, 0644);
    if (::close(fd) != 0 || rename(name.data(), path_.c_str()) != 0) {
        unlink(name.data());
        return CDF_CLOSE_ERROR;
    }
    return CDF_OK;
}

status c_cdf_file::remove() {
    closed_ = true;
    return unlink(path_.c_str()) == 0 ? CDF_OK : CDF_CLOSE_ERROR;
}

// ---- settings

status c_cdf_file::set_encoding(int32_t encoding) {
    if (!encoding_supported(encoding)) return BAD_ENCODING;
    encoding_ = encoding == HOST_ENCODING ? IBMPC_ENCODING : encoding;
    dirty_ = true;
    return CDF_OK;
}

status c_cdf_file::set_decoding(int32_t decoding) {
    if (!encoding_supported(decoding)) return BAD_ENCODING;
    decoding_ = decoding;
    return CDF_OK;
}

status c_cdf_file::set_majority(int32_t majority) {
    if (majority != ROW_MAJOR && majority != COLUMN_MAJOR) return BAD_MAJORITY;
    if (!r_vars_.empty() || !z_vars_.empty()) return CANNOT_CHANGE;
    majority_ = majority;
    dirty_ = true;
    return CDF_OK;
}

status c_cdf_file::set_format(int32_t format) {
    if (format == MULTI_FILE) return BAD_FORMAT;
    return format == SINGLE_FILE ? CDF_OK : BAD_FORMAT;
}

status c_cdf_file::set_readonly(bool on) {
    readonly_ = on;
    return CDF_OK;
}

status c_cdf_file::set_zmode(int32_t mode) {
    if (mode < 0 || mode > 2) return BAD_zMODE;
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
    if (kind != NO_COMPRESSION && kind != RLE_COMPRESSION && kind != GZIP_COMPRESSION) return UNKNOWN_COMPRESSION;
    if (kind == GZIP_COMPRESSION && (level < 1 || level > 9)) return BAD_COMPRESSION_PARM;
    if (readonly_) return READ_ONLY_MODE;
    compression_ = kind;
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
    if (zmode_) return z ? int32_t(r_vars_.size() + z_vars_.size()) : 0;
    return int32_t(vars(z).size());
}

int32_t c_cdf_file::num_attrs_of_scope(int32_t scope) const {
    int32_t n = 0;
    for (const s_attribute& a : attrs_) n += a.scope == scope;
    return n;
}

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
        if (var_number_raw(name, false, number) == CDF_OK) return CDF_OK;
        if (var_number_raw(name, true, number) != CDF_OK) return NO_SUCH_VAR;
        number += int32_t(r_vars_.size());
        return CDF_OK;
    }
    return var_number_raw(name, z, number);
}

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
    if (num_elems < 1 || (type != CDF_CHAR && type != CDF_UCHAR && num_elems != 1)) return BAD_NUM_ELEMS;
    int32_t existing;
    if (var_number_raw(name, false, existing) == CDF_OK || var_number_raw(name, true, existing) == CDF_OK)
        return VAR_EXISTS;
    s_variable v;
    v.name = name.substr(0, CDF_VAR_NAME_LEN256);
    v.type = type;
    v.num_elems = num_elems;
    v.rec_vary = rec_vary;
    const int32_t n = z ? n_dims : int32_t(r_dims_.size());
    if (z) {
        if (n_dims < 0 || n_dims > CDF_MAX_DIMS) return BAD_NUM_DIMS;
        for (int32_t i = 0; i < n_dims; ++i)
            if (dims[i] < 1) return BAD_DIM_SIZE;
        v.dims.assign(dims, dims + n_dims);
    }
    v.dim_varys.assign(size_t(n), 1);
    for (int32_t i = 0; i < n; ++i) v.dim_varys[size_t(i)] = dim_varys ? (dim_varys[i] != 0) : 1;
    v.pad.resize(size_t(value_bytes(v)));
    for (int32_t i = 0; i < num_elems; ++i) default_pad(type, v.pad.data() + int64_t(i) * type_size(type));
    vars(z).push_back(std::move(v));
    number = int32_t(vars(z).size()) - 1;
    if (zmode_ && z) number += int32_t(r_vars_.size());
    dirty_ = true;
    return name.size() > size_t(CDF_VAR_NAME_LEN256) ? VAR_NAME_TRUNC : CDF_OK;
}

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
    if (var_number_raw(name, false, other) == CDF_OK || var_number_raw(name, true, other) == CDF_OK) return VAR_EXISTS;
    v->name = name;
    dirty_ = true;
    return CDF_OK;
}

std::vector<int32_t> c_cdf_file::var_dims(const s_variable& v) const {
    return &v >= r_vars_.data() && &v < r_vars_.data() + r_vars_.size() ? r_dims_ : v.dims;
}

bool c_cdf_file::seen_shape(bool z, int32_t number, s_shape& out) const {
    const s_variable* v = variable(z, number);
    if (!v) return false;
    out.dims = var_dims(*v);
    out.varys = v->dim_varys;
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

int64_t c_cdf_file::values_per_record(const s_variable& v) const {
    const std::vector<int32_t> d = var_dims(v);
    return product(d, &v.dim_varys);
}

status c_cdf_file::set_pad(bool z, int32_t number, const void* value) {
    if (readonly_) return READ_ONLY_MODE;
    s_variable* v = variable(z, number);
    if (!v) return NO_SUCH_VAR;
    std::memcpy(v->pad.data(), value, v->pad.size());
    v->pad_set = true;
    dirty_ = true;
    return CDF_OK;
}

status c_cdf_file::get_pad(bool z, int32_t number, void* value) const {
    const s_variable* v = variable(z, number);
    if (!v) return NO_SUCH_VAR;
    std::memcpy(value, v->pad.data(), v->pad.size());
    return v->pad_set ? CDF_OK : NO_PADVALUE_SPECIFIED;
}

status c_cdf_file::set_var_compression(bool z, int32_t number, int32_t kind, int32_t level) {
    if (readonly_) return READ_ONLY_MODE;
    s_variable* v = variable(z, number);
    if (!v) return NO_SUCH_VAR;
    if (kind != NO_COMPRESSION && kind != RLE_COMPRESSION && kind != GZIP_COMPRESSION) return UNKNOWN_COMPRESSION;
    if (kind == GZIP_COMPRESSION && (level < 1 || level > 9)) return BAD_COMPRESSION_PARM;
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
    v->blocking = factor;
    dirty_ = true;
    return CDF_OK;
}

void c_cdf_file::ensure_records(s_variable& v, int32_t last) {
    if (last <= v.max_rec) return;
    const int64_t record_bytes = values_per_record(v) * value_bytes(v);
    const int64_t old = v.max_rec + 1;
    v.data.resize(size_t((int64_t(last) + 1) * record_bytes));
    fill_pattern(v.data.data() + old * record_bytes, (int64_t(last) + 1 - old) * record_bytes, v.pad.data(),
                 v.pad.size());
    v.written.resize(size_t(last) + 1, 0);
    v.max_rec = last;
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
        ensure_records(*v, count - 1);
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
    if (first > v->max_rec) return CDF_OK;
    last = std::min(last, v->max_rec);
    const int64_t record_bytes = values_per_record(*v) * value_bytes(*v);
    v->data.erase(v->data.begin() + first * record_bytes, v->data.begin() + (int64_t(last) + 1) * record_bytes);
    v->written.erase(v->written.begin() + first, v->written.begin() + last + 1);
    v->max_rec -= last - first + 1;
    while (v->max_rec >= 0 && !v->written[size_t(v->max_rec)]) --v->max_rec;
    v->written.resize(size_t(v->max_rec + 1));
    v->data.resize(size_t((int64_t(v->max_rec) + 1) * record_bytes));
    dirty_ = true;
    return CDF_OK;
}

namespace {

// Visits every value of a hyper selection: the buffer index in the caller's order and the value
// index within the physical record.
template <typename F>
status walk_hyper(const std::vector<int32_t>& dims, const std::vector<int32_t>& varys, int32_t majority,
                  const s_hyper& h, F&& visit) {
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
        if (int64_t(h.indices[d]) + int64_t(h.counts[d] - 1) * h.intervals[d] >= dims[d]) return BAD_DIM_COUNT;
        per_record *= h.counts[d];
    }
    // Strides of the physical record (non-varying extents count as one) in the file's majority.
    std::vector<int64_t> stride(n, 0);
    int64_t s = 1;
    for (size_t k = 0; k < n; ++k) {
        const size_t d = majority == ROW_MAJOR ? n - 1 - k : k;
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
    while (merged < n) {
        const size_t d = order(merged);
        if (!varys[d] || h.intervals[d] != 1) break;
        run *= h.counts[d];
        ++merged;
        if (h.indices[d] != 0 || h.counts[d] != dims[d]) break;
    }
    std::vector<int32_t> pos(n, 0);
    int64_t index = 0;
    const int64_t runs = per_record / run;
    for (int32_t r = 0; r < h.rec_count; ++r) {
        const int64_t record = int64_t(h.rec_start) + int64_t(r) * h.rec_interval;
        if (record > 0x7fffffff) return BAD_REC_NUM;
        std::fill(pos.begin(), pos.end(), 0);
        for (int64_t i = 0; i < runs; ++i, index += run) {
            int64_t value = 0;
            for (size_t d = 0; d < n; ++d)
                value += stride[d] * (int64_t(h.indices[d]) + int64_t(pos[d]) * h.intervals[d]);
            visit(int32_t(record), index, value, run);
            for (size_t k = merged; k < n; ++k) {
                const size_t d = order(k);
                if (++pos[d] < h.counts[d]) break;
                pos[d] = 0;
            }
        }
    }
    return CDF_OK;
}

}  // namespace

status c_cdf_file::put_hyper(bool z, int32_t number, const s_hyper& seen, const void* buffer) {
    const s_hyper h = file_hyper(z, number, seen);
    if (readonly_) return READ_ONLY_MODE;
    s_variable* v = variable(z, number);
    if (!v) return NO_VAR_SELECTED;
    const std::vector<int32_t> dims = var_dims(*v);
    s_hyper sel = h;
    if (!v->rec_vary) {
        sel.rec_start = 0;
        sel.rec_count = 1;
    }
    const int64_t last = int64_t(sel.rec_start) + int64_t(std::max(sel.rec_count, 1) - 1) * std::max(sel.rec_interval, 1);
    if (last > 0x7ffffffe || sel.rec_start < 0) return BAD_REC_NUM;
    const int64_t vb = value_bytes(*v);
    const int64_t record_values = values_per_record(*v);
    if (record_values * (last + 1) > max_values) return BAD_MALLOC;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    status s = walk_hyper(dims, v->dim_varys, majority_, sel, [](int32_t, int64_t, int64_t, int64_t) {});
    if (s != CDF_OK) return s;
    ensure_records(*v, int32_t(last));
    // -0.0 written as 0.0 when the mode is on.
    std::vector<uint8_t> positive;
    const bool real = v->type == CDF_REAL4 || v->type == CDF_FLOAT || v->type == CDF_REAL8 || v->type == CDF_DOUBLE ||
                      v->type == CDF_EPOCH || v->type == CDF_EPOCH16;
    if (neg_to_pos_ && real) {
        int64_t n = 1;
        for (int32_t c : sel.counts) n *= c;
        n *= int64_t(std::max(sel.rec_count, 1)) * v->num_elems;
        const int32_t size = type_size(v->type) == 16 ? 8 : type_size(v->type);
        if (v->type == CDF_EPOCH16) n *= 2;
        positive.assign(in, in + n * size);
        for (int64_t i = 0; i < n; ++i) {
            uint8_t* p = positive.data() + i * size;
            if (size == 4) {
                float f;
                std::memcpy(&f, p, 4);
                if (f == 0.0f) f = 0.0f;
                std::memcpy(p, &f, 4);
            } else {
                double d;
                std::memcpy(&d, p, 8);
                if (d == 0.0) d = 0.0;
                std::memcpy(p, &d, 8);
            }
        }
        in = positive.data();
    }
    s = walk_hyper(dims, v->dim_varys, majority_, sel, [&](int32_t record, int64_t index, int64_t value, int64_t run) {
        std::memcpy(v->data.data() + (int64_t(record) * record_values + value) * vb, in + index * vb,
                    size_t(vb * run));
        v->written[size_t(record)] = 1;
    });
    dirty_ = true;
    return s;
}

status c_cdf_file::get_hyper(bool z, int32_t number, const s_hyper& seen, void* buffer) const {
    const s_hyper h = file_hyper(z, number, seen);
    const s_variable* v = variable(z, number);
    if (!v) return NO_VAR_SELECTED;
    const std::vector<int32_t> dims = var_dims(*v);
    const int64_t vb = value_bytes(*v);
    const int64_t record_values = values_per_record(*v);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    bool virtual_seen = false;
    const status s =
        walk_hyper(dims, v->dim_varys, majority_, h, [&](int32_t record, int64_t index, int64_t value, int64_t run) {
            const int32_t r = v->rec_vary ? record : 0;
            if (r <= v->max_rec && v->written[size_t(r)]) {
                std::memcpy(out + index * vb, v->data.data() + (int64_t(r) * record_values + value) * vb,
                            size_t(vb * run));
            } else {
                fill_pattern(out + index * vb, vb * run, v->pad.data(), v->pad.size());
                virtual_seen = true;
            }
        });
    if (s != CDF_OK) return s;
    return virtual_seen ? VIRTUAL_RECORD_DATA : CDF_OK;
}

void c_cdf_file::index_counts(const s_variable& v, int32_t& records, int32_t& entries) const {
    entries = v.max_rec >= 0 ? 1 : 0;
    records = entries;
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
    return name.size() > 256 ? ATTR_NAME_TRUNC : CDF_OK;
}

status c_cdf_file::delete_attr(int32_t number) {
    if (readonly_) return READ_ONLY_MODE;
    if (!attribute(number)) return NO_SUCH_ATTR;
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

const s_entry* c_cdf_file::entry(int32_t attr, bool z, int32_t number) const {
    const s_attribute* a = attribute(attr);
    if (!a) return nullptr;
    if (!resolve_entry(*a, z, number)) return nullptr;
    const std::map<int32_t, s_entry>& m = z && a->scope == VARIABLE_SCOPE ? a->z_entries : a->entries;
    const auto it = m.find(number);
    return it == m.end() ? nullptr : &it->second;
}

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
        max = numbers.empty() ? -1 : numbers.back();
    };
    if (a->scope == VARIABLE_SCOPE) {
        count(false, c.num_r, c.max_r);
        count(true, c.num_z, c.max_z);
    } else {
        count(false, c.num_g, c.max_g);
    }
    return c;
}

// ---- reading a file image

namespace {

struct s_parse_state {
    const s_reader& rd;
    int32_t encoding;
    int32_t walked = 0;
};

status read_entries(const s_reader& rd, uint64_t head, int32_t count, int32_t type, int32_t encoding,
                    std::map<int32_t, s_entry>& out) {
    uint64_t at = head;
    const int32_t o = rd.lay.off;
    const uint64_t fixed = uint64_t(o) + 4 + uint64_t(o) + 4 * 9;
    for (int32_t walked = 0; !is_null_offset(at, rd.lay); ++walked) {
        if (walked >= max_list_walk || walked >= count) return CORRUPTED_V3_CDF;
        uint64_t size;
        if (!rd.record(at, type, fixed, size)) return CORRUPTED_V3_CDF;
        uint64_t p = at + uint64_t(o) + 4;
        const uint64_t next = rd.off_at(p);
        p += uint64_t(o);
        const int32_t data_type = rd.in.i32(p + 4);
        const int32_t num = rd.in.i32(p + 8);
        const int32_t num_elems = rd.in.i32(p + 12);
        const int32_t elem = type_size(data_type);
        if (elem == 0 || num < 0 || num_elems < 1) return CORRUPTED_V3_CDF;
        const uint64_t bytes = uint64_t(elem) * uint64_t(num_elems);
        if (bytes > size - fixed) return CORRUPTED_V3_CDF;
        s_entry e;
        e.type = data_type;
        e.num_elems = num_elems;
        e.value.assign(rd.in.at(at + fixed), rd.in.at(at + fixed) + bytes);
        if (encoding_big_endian(encoding)) swap_elements(data_type, num_elems, e.value.data());
        out[num] = std::move(e);
        if (next == at) return CORRUPTED_V3_CDF;
        at = next;
    }
    return CDF_OK;
}

// The uncompressed bytes of a compressed variable block.
status inflate_block(int32_t kind, const uint8_t* data, uint64_t size, uint64_t expected, std::vector<uint8_t>& out) {
    if (kind == GZIP_COMPRESSION) return gzip_inflate(data, size, expected, out) ? CDF_OK : DECOMPRESSION_ERROR;
    if (kind == RLE_COMPRESSION) return rle_decode(data, size, expected, out) ? CDF_OK : DECOMPRESSION_ERROR;
    return UNKNOWN_COMPRESSION;
}

struct s_var_reader {
    const s_reader& rd;
    s_variable& v;
    int64_t record_bytes;
    int32_t compression;
    int32_t visited = 0;
    std::set<uint64_t> seen;

    status store(int32_t first, int32_t last, const uint8_t* data, uint64_t bytes) {
        if (first < 0 || last < first || last > v.max_rec) return CORRUPTED_V3_CDF;
        const uint64_t need = (uint64_t(last) - uint64_t(first) + 1) * uint64_t(record_bytes);
        if (bytes < need) return CORRUPTED_V3_CDF;
        std::memcpy(v.data.data() + int64_t(first) * record_bytes, data, need);
        std::fill(v.written.begin() + first, v.written.begin() + last + 1, 1);
        return CDF_OK;
    }

    status walk(uint64_t head, int32_t depth) {
        if (depth > max_tree_depth) return CORRUPTED_V3_CDF;
        const int32_t o = rd.lay.off;
        uint64_t at = head;
        while (!is_null_offset(at, rd.lay)) {
            // An index is a tree: a record met twice is a cycle or a shared node.
            if (++visited > max_list_walk || !seen.insert(at).second) return CORRUPTED_V3_CDF;
            uint64_t size;
            const uint64_t fixed = uint64_t(o) * 2 + 4 + 8;
            if (!rd.record(at, VXR, fixed, size)) return CORRUPTED_V3_CDF;
            uint64_t p = at + uint64_t(o) + 4;
            const uint64_t next = rd.off_at(p);
            p += uint64_t(o);
            const int32_t n = rd.in.i32(p);
            const int32_t used = rd.in.i32(p + 4);
            p += 8;
            if (n < 0 || used < 0 || used > n || uint64_t(n) * uint64_t(8 + o) > size - fixed) return CORRUPTED_V3_CDF;
            for (int32_t i = 0; i < used; ++i) {
                const int32_t first = rd.in.i32(p + 4 * uint64_t(i));
                const int32_t last = rd.in.i32(p + 4 * uint64_t(n) + 4 * uint64_t(i));
                const uint64_t target = rd.off_at(p + 8 * uint64_t(n) + uint64_t(o) * uint64_t(i));
                if (target == at) return CORRUPTED_V3_CDF;
                const status s = entry(first, last, target, depth);
                if (s != CDF_OK) return s;
            }
            if (next == at) return CORRUPTED_V3_CDF;
            at = next;
        }
        return CDF_OK;
    }

    status entry(int32_t first, int32_t last, uint64_t target, int32_t depth) {
        const int32_t o = rd.lay.off;
        if (!rd.in.inside(target, uint64_t(o) + 4)) return CORRUPTED_V3_CDF;
        const int32_t type = rd.in.i32(target + uint64_t(o));
        uint64_t size;
        if (type == VXR) return walk(target, depth + 1);
        if (type == VVR) {
            if (!rd.record(target, VVR, uint64_t(o) + 4, size)) return CORRUPTED_V3_CDF;
            const uint64_t header = uint64_t(o) + 4;
            return store(first, last, rd.in.at(target + header), size - header);
        }
        if (type == CVVR) {
            const uint64_t header = uint64_t(o) + 4 + 4 + uint64_t(o);
            if (!rd.record(target, CVVR, header, size)) return CORRUPTED_V3_CDF;
            const uint64_t csize = rd.off_at(target + uint64_t(o) + 8);
            if (csize > size - header) return CORRUPTED_V3_CDF;
            if (first < 0 || last < first || last > v.max_rec) return CORRUPTED_V3_CDF;
            const uint64_t expected = (uint64_t(last) - uint64_t(first) + 1) * uint64_t(record_bytes);
            std::vector<uint8_t> plain;
            const status s = inflate_block(compression, rd.in.at(target + header), csize, expected, plain);
            if (s != CDF_OK) return s;
            return store(first, last, plain.data(), plain.size());
        }
        return CORRUPTED_V3_CDF;
    }
};

status read_variables(const s_reader& rd, uint64_t head, int32_t count, bool z, c_cdf_file& file, int32_t encoding,
                      std::vector<s_variable>& out, const std::vector<int32_t>& r_dims) {
    const int32_t o = rd.lay.off;
    const int32_t type = z ? ZVDR : RVDR;
    uint64_t at = head;
    // Size, type, next, data type, max rec, head, tail, flags, srecords, 3 rfu, num elems, num,
    // CPR offset, blocking factor, name.
    const uint64_t fixed = uint64_t(o) + 4 + uint64_t(o) + 8 + uint64_t(o) * 2 + 4 * 7 + uint64_t(o) + 4 +
                           uint64_t(rd.lay.name);
    for (int32_t walked = 0; !is_null_offset(at, rd.lay); ++walked) {
        if (walked >= count || walked >= max_list_walk) return CORRUPTED_V3_CDF;
        uint64_t size;
        if (!rd.record(at, type, fixed, size)) return CORRUPTED_V3_CDF;
        uint64_t p = at + uint64_t(o) + 4;
        const uint64_t next = rd.off_at(p);
        p += uint64_t(o);
        s_variable v;
        v.type = rd.in.i32(p);
        const int32_t max_rec = rd.in.i32(p + 4);
        const uint64_t vxr_head = rd.off_at(p + 8);
        p += 8 + 2 * uint64_t(o);
        const int32_t flags = rd.in.i32(p);
        p += 4 * 5;
        v.num_elems = rd.in.i32(p);
        p += 8;  // NumElems, Num
        const uint64_t cpr = rd.off_at(p);
        p += uint64_t(o);
        v.blocking = rd.in.i32(p);
        p += 4;
        v.name = rd.name(p, uint64_t(rd.lay.name));
        p += uint64_t(rd.lay.name);
        const int32_t elem = type_size(v.type);
        if (elem == 0 || v.num_elems < 1 || max_rec < -1) return CORRUPTED_V3_CDF;
        if (uint64_t(v.num_elems) * uint64_t(elem) > rd.in.size() * 1100 + (uint64_t(1) << 26)) return CORRUPTED_V3_CDF;
        if (v.type != CDF_CHAR && v.type != CDF_UCHAR && v.num_elems != 1) return CORRUPTED_V3_CDF;
        int32_t n_dims = int32_t(r_dims.size());
        const uint64_t end = at + size;
        if (z) {
            if (p + 4 > end) return CORRUPTED_V3_CDF;
            n_dims = rd.in.i32(p);
            p += 4;
            if (n_dims < 0 || n_dims > CDF_MAX_DIMS || p + 4 * uint64_t(n_dims) > end) return CORRUPTED_V3_CDF;
            for (int32_t d = 0; d < n_dims; ++d) {
                const int32_t e = rd.in.i32(p + 4 * uint64_t(d));
                if (e < 1) return CORRUPTED_V3_CDF;
                v.dims.push_back(e);
            }
            p += 4 * uint64_t(n_dims);
        }
        if (p + 4 * uint64_t(n_dims) > end) return CORRUPTED_V3_CDF;
        for (int32_t d = 0; d < n_dims; ++d) v.dim_varys.push_back(rd.in.i32(p + 4 * uint64_t(d)) != 0);
        p += 4 * uint64_t(n_dims);
        v.rec_vary = (flags & 1) != 0;
        v.pad.resize(size_t(elem) * size_t(v.num_elems));
        default_pad(v.type, v.pad.data());
        fill_pattern(v.pad.data(), int64_t(v.pad.size()), v.pad.data(), size_t(elem));
        if (flags & 2) {
            if (p + v.pad.size() > end) return CORRUPTED_V3_CDF;
            std::memcpy(v.pad.data(), rd.in.at(p), v.pad.size());
            if (encoding_big_endian(encoding)) swap_elements(v.type, v.num_elems, v.pad.data());
            v.pad_set = true;
        }
        int32_t compression = NO_COMPRESSION;
        if (flags & 4) {
            uint64_t csize;
            if (!rd.record(cpr, CPR, uint64_t(o) + 4 + 12, csize)) return CORRUPTED_V3_CDF;
            compression = rd.in.i32(cpr + uint64_t(o) + 4);
            const int32_t n_parms = rd.in.i32(cpr + uint64_t(o) + 12);
            if (compression != RLE_COMPRESSION && compression != GZIP_COMPRESSION) return UNKNOWN_COMPRESSION;
            if (n_parms < 0 || uint64_t(o) + 16 + 4 * uint64_t(n_parms) > csize) return CORRUPTED_V3_CDF;
            v.compression = compression;
            v.gzip_level = n_parms > 0 && compression == GZIP_COMPRESSION ? rd.in.i32(cpr + uint64_t(o) + 16) : 0;
        }
        // Records, checked against what the file could hold at all.
        std::vector<int32_t> dims = z ? v.dims : r_dims;
        int64_t per_record = int64_t(elem) * v.num_elems;
        for (int32_t d = 0; d < n_dims; ++d)
            if (v.dim_varys[size_t(d)]) per_record *= dims[size_t(d)];
        if (max_rec >= 0) {
            const uint64_t all = (uint64_t(max_rec) + 1) * uint64_t(per_record);
            // Records are held in memory: a file may not claim far more than it (compressed or with
            // virtual records) could plausibly stand for.
            const uint64_t limit = rd.in.size() * 1100 + (uint64_t(1) << 26);
            if (uint64_t(per_record) > limit || all / uint64_t(per_record) != (uint64_t(max_rec) + 1) || all > limit)
                return CORRUPTED_V3_CDF;
            v.data.resize(all);
            v.written.assign(size_t(int64_t(max_rec) + 1), 0);
            v.max_rec = max_rec;
            s_var_reader reader{rd, v, per_record, compression, 0, {}};
            const status s = reader.walk(vxr_head, 0);
            if (s != CDF_OK) return s;
            // Records in no index entry are virtual: the pad value (in the file's encoding, as
            // the whole block is swapped below when it needs to be).
            std::vector<uint8_t> pad = v.pad;
            if (encoding_big_endian(encoding)) swap_elements(v.type, v.num_elems, pad.data());
            for (int32_t r = 0; r <= max_rec; ++r)
                if (!v.written[size_t(r)])
                    fill_pattern(v.data.data() + int64_t(r) * per_record, per_record, pad.data(), pad.size());
            if (encoding_big_endian(encoding)) swap_elements(v.type, int64_t(v.data.size()) / elem, v.data.data());
        }
        out.push_back(std::move(v));
        if (next == at) return CORRUPTED_V3_CDF;
        at = next;
    }
    (void)file;
    return int32_t(out.size()) == count ? CDF_OK : CORRUPTED_V3_CDF;
}

}  // namespace

status c_cdf_file::parse(const std::vector<uint8_t>& source, c_cdf_file& file) {
    c_image_reader magic(source);
    if (!magic.inside(0, 8)) return NOT_A_CDF;
    const uint32_t m1 = magic.u32(0), m2 = magic.u32(4);
    if (m1 != MAGIC_V3 && m1 != MAGIC_V2) return NOT_A_CDF;
    const s_layout lay = m1 == MAGIC_V3 ? layout_v3 : layout_v2;
    const status corrupted = m1 == MAGIC_V3 ? CORRUPTED_V3_CDF : CORRUPTED_V2_CDF;
    std::vector<uint8_t> expanded;
    const std::vector<uint8_t>* image = &source;
    if (m2 == MAGIC_COMPRESSED) {
        // The whole file compressed: a CCR at 8 holds the rest of the file after its magic.
        s_reader rd{c_image_reader(source), lay};
        uint64_t size;
        const uint64_t header = uint64_t(lay.off) + 4 + uint64_t(lay.off) + uint64_t(lay.off) + 4;
        if (!rd.record(8, CCR, header, size)) return corrupted;
        const uint64_t cpr = rd.off_at(8 + uint64_t(lay.off) + 4);
        const uint64_t usize = rd.off_at(8 + uint64_t(lay.off) * 2 + 4);
        uint64_t cpr_size;
        if (!rd.record(cpr, CPR, uint64_t(lay.off) + 16, cpr_size)) return corrupted;
        const int32_t kind = rd.in.i32(cpr + uint64_t(lay.off) + 4);
        if (kind != RLE_COMPRESSION && kind != GZIP_COMPRESSION) return UNKNOWN_COMPRESSION;
        if (usize > source.size() * 1100 + (uint64_t(1) << 24)) return corrupted;
        std::vector<uint8_t> plain;
        const status s = inflate_block(kind, source.data() + 8 + header, size - header, usize, plain);
        if (s != CDF_OK) return s;
        expanded.assign(source.begin(), source.begin() + 8);
        expanded[4] = 0, expanded[5] = 0, expanded[6] = 0xFF, expanded[7] = 0xFF;
        expanded.insert(expanded.end(), plain.begin(), plain.end());
        image = &expanded;
        file.compression_ = kind;
        file.compression_level_ = kind == GZIP_COMPRESSION ? rd.in.i32(cpr + uint64_t(lay.off) + 16) : 0;
    } else if (m2 != MAGIC_UNCOMPRESSED) {
        return NOT_A_CDF;
    }
    s_reader rd{c_image_reader(*image), lay};
    const int32_t o = lay.off;
    uint64_t size;
    const uint64_t cdr_fixed = uint64_t(o) + 4 + uint64_t(o) + 4 * 8 + uint64_t(lay.copyright);
    if (!rd.record(8, CDR, cdr_fixed, size)) return corrupted;
    uint64_t p = 8 + uint64_t(o) + 4;
    const uint64_t gdr = rd.off_at(p);
    p += uint64_t(o);
    file.version_ = rd.in.i32(p);
    file.release_ = rd.in.i32(p + 4);
    const int32_t encoding = rd.in.i32(p + 8);
    const int32_t flags = rd.in.i32(p + 12);
    file.increment_ = rd.in.i32(p + 24);
    file.copyright_ = rd.name(p + 32, uint64_t(lay.copyright));
    if (!encoding_supported(encoding) || encoding == HOST_ENCODING) return BAD_ENCODING;
    if (!(flags & 2)) return BAD_FORMAT;  // multi-file CDFs are not read
    file.encoding_ = encoding;
    file.decoding_ = HOST_ENCODING;
    file.majority_ = (flags & 1) ? ROW_MAJOR : COLUMN_MAJOR;
    // The checksum, over everything before its own 16 bytes.
    if (flags & 4) {
        if (!(flags & 8)) return BAD_CHECKSUM;
        // The digest covers the file as stored, compressed or not.
        if (source.size() < 16 + 8) return corrupted;
        uint8_t digest[16];
        if (!md5_digest(source.data(), source.size() - 16, digest)) return BAD_CHECKSUM;
        if (std::memcmp(digest, source.data() + source.size() - 16, 16) != 0) return BAD_CHECKSUM;
        file.checksum_ = 1;
    }
    const uint64_t gdr_fixed = uint64_t(o) + 4 + uint64_t(o) * 4 + 4 * 5 + uint64_t(o) + 4 * 3;
    if (!rd.record(gdr, GDR, gdr_fixed, size)) return corrupted;
    p = gdr + uint64_t(o) + 4;
    const uint64_t rvdr = rd.off_at(p), zvdr = rd.off_at(p + uint64_t(o)), adr = rd.off_at(p + 2 * uint64_t(o));
    p += 4 * uint64_t(o);
    const int32_t n_rvars = rd.in.i32(p), n_attrs = rd.in.i32(p + 4), r_num_dims = rd.in.i32(p + 12),
                  n_zvars = rd.in.i32(p + 16);
    p += 20 + uint64_t(o) + 12;
    if (n_rvars < 0 || n_attrs < 0 || n_zvars < 0 || r_num_dims < 0 || r_num_dims > CDF_MAX_DIMS) return corrupted;
    if (p + 4 * uint64_t(r_num_dims) > gdr + size) return corrupted;
    for (int32_t d = 0; d < r_num_dims; ++d) {
        const int32_t e = rd.in.i32(p + 4 * uint64_t(d));
        if (e < 1) return corrupted;
        file.r_dims_.push_back(e);
    }
    status s = read_variables(rd, rvdr, n_rvars, false, file, encoding, file.r_vars_, file.r_dims_);
    if (s != CDF_OK) return s == CORRUPTED_V3_CDF ? corrupted : s;
    s = read_variables(rd, zvdr, n_zvars, true, file, encoding, file.z_vars_, file.r_dims_);
    if (s != CDF_OK) return s == CORRUPTED_V3_CDF ? corrupted : s;
    // Attributes and their entries.
    uint64_t at = adr;
    const uint64_t adr_fixed = uint64_t(o) + 4 + uint64_t(o) * 2 + 4 * 5 + uint64_t(o) + 4 * 3 + uint64_t(lay.name);
    for (int32_t walked = 0; !is_null_offset(at, lay); ++walked) {
        if (walked >= n_attrs) return corrupted;
        if (!rd.record(at, ADR, adr_fixed, size)) return corrupted;
        p = at + uint64_t(o) + 4;
        const uint64_t next = rd.off_at(p);
        const uint64_t gr_head = rd.off_at(p + uint64_t(o));
        p += 2 * uint64_t(o);
        s_attribute a;
        a.scope = rd.in.i32(p);
        const int32_t n_gr = rd.in.i32(p + 8);
        p += 20;
        const uint64_t z_head = rd.off_at(p);
        const int32_t n_z = rd.in.i32(p + uint64_t(o));
        p += uint64_t(o) + 12;
        a.name = rd.name(p, uint64_t(lay.name));
        // Scopes 3 and 4 are the "assumed" forms of 1 and 2.
        if (a.scope == 3 || a.scope == 4) a.scope -= 2;
        if (a.scope != GLOBAL_SCOPE && a.scope != VARIABLE_SCOPE) return corrupted;
        if (n_gr < 0 || n_z < 0) return corrupted;
        s = read_entries(rd, gr_head, n_gr, AGREDR, encoding, a.entries);
        if (s == CDF_OK) s = read_entries(rd, z_head, n_z, AZEDR, encoding, a.z_entries);
        if (s != CDF_OK) return corrupted;
        file.attrs_.push_back(std::move(a));
        if (next == at) return corrupted;
        at = next;
    }
    if (int32_t(file.attrs_.size()) != n_attrs) return corrupted;
    return CDF_OK;
}

// ---- writing a file image

namespace {

struct s_writer {
    c_image_writer out;
    s_layout lay;
    int32_t encoding;
    // Starts a record: its size field is patched by end().
    uint64_t begin(int32_t type) {
        const uint64_t at = out.size();
        out.offset(0, lay.off);
        out.i32(type);
        return at;
    }
    void end(uint64_t at) { out.patch_offset(at, out.size() - at, lay.off); }
    void null_offset() { out.offset(0, lay.off); }
};

}  // namespace

status c_cdf_file::serialize(std::vector<uint8_t>& result) const {
    const bool v2 = version_ == 2;
    const s_layout lay = v2 ? layout_v2 : layout_v3;
    const int32_t o = lay.off;
    const int32_t enc = encoding_ == HOST_ENCODING ? IBMPC_ENCODING : encoding_;
    const bool swap = encoding_big_endian(enc);
    s_writer w{c_image_writer(), lay, enc};
    w.out.u32(v2 ? MAGIC_V2 : MAGIC_V3);
    w.out.u32(MAGIC_UNCOMPRESSED);
    // CDR
    const uint64_t cdr = w.begin(CDR);
    const uint64_t cdr_gdr_field = w.out.size();
    w.null_offset();
    w.out.i32(version_);
    w.out.i32(release_);
    w.out.i32(enc);
    const bool sum = checksum_ != 0 && !v2;
    w.out.i32((majority_ == ROW_MAJOR ? 1 : 0) | 2 | (sum ? 4 | 8 : 0));
    w.out.i32(0);
    w.out.i32(0);
    w.out.i32(increment_);
    w.out.i32(v2 ? 0 : -1);
    w.out.i32(-1);
    w.out.text(copyright_, uint64_t(lay.copyright));
    w.end(cdr);
    // GDR
    const uint64_t gdr = w.begin(GDR);
    w.out.patch_offset(cdr_gdr_field, gdr, o);
    const uint64_t gdr_heads = w.out.size();
    for (int i = 0; i < 4; ++i) w.null_offset();  // rVDR, zVDR, ADR heads, eof
    w.out.i32(int32_t(r_vars_.size()));
    w.out.i32(int32_t(attrs_.size()));
    w.out.i32(r_max_rec());
    w.out.i32(int32_t(r_dims_.size()));
    w.out.i32(int32_t(z_vars_.size()));
    w.null_offset();  // UIR head
    w.out.i32(0);
    w.out.i32(v2 ? 0 : 20170101);  // the last leap second the table knows
    w.out.i32(-1);
    for (int32_t e : r_dims_) w.out.i32(e);
    w.end(gdr);
    // Attributes with their entries.
    uint64_t prev_adr_next = gdr_heads + 2 * uint64_t(o);
    for (size_t ai = 0; ai < attrs_.size(); ++ai) {
        const s_attribute& a = attrs_[ai];
        const uint64_t adr = w.begin(ADR);
        w.out.patch_offset(prev_adr_next, adr, o);
        prev_adr_next = w.out.size();
        w.null_offset();
        const uint64_t gr_head_field = w.out.size();
        w.null_offset();
        w.out.i32(a.scope);
        w.out.i32(int32_t(ai));
        w.out.i32(int32_t(a.entries.size()));
        w.out.i32(a.entries.empty() ? -1 : a.entries.rbegin()->first);
        w.out.i32(0);
        const uint64_t z_head_field = w.out.size();
        w.null_offset();
        w.out.i32(int32_t(a.z_entries.size()));
        w.out.i32(a.z_entries.empty() ? -1 : a.z_entries.rbegin()->first);
        w.out.i32(-1);
        w.out.text(a.name, uint64_t(lay.name));
        w.end(adr);
        for (int kind = 0; kind < 2; ++kind) {
            const std::map<int32_t, s_entry>& m = kind ? a.z_entries : a.entries;
            uint64_t link = kind ? z_head_field : gr_head_field;
            for (const auto& [num, e] : m) {
                const uint64_t aedr = w.begin(kind ? AZEDR : AGREDR);
                w.out.patch_offset(link, aedr, o);
                link = w.out.size();
                w.null_offset();
                w.out.i32(int32_t(ai));
                w.out.i32(e.type);
                w.out.i32(num);
                w.out.i32(e.num_elems);
                w.out.i32(0);
                w.out.i32(0);
                w.out.i32(0);
                w.out.i32(-1);
                w.out.i32(-1);
                std::vector<uint8_t> value = e.value;
                if (swap) swap_elements(e.type, e.num_elems, value.data());
                w.out.raw(value.data(), value.size());
                w.end(aedr);
            }
        }
    }
    // Variables: VDR, then its compression parameters, index and data records.
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<s_variable>& list = kind ? z_vars_ : r_vars_;
        uint64_t link = gdr_heads + uint64_t(kind) * uint64_t(o);
        for (size_t vi = 0; vi < list.size(); ++vi) {
            const s_variable& v = list[vi];
            const uint64_t vdr = w.begin(kind ? ZVDR : RVDR);
            w.out.patch_offset(link, vdr, o);
            link = w.out.size();
            w.null_offset();
            w.out.i32(v.type);
            w.out.i32(v.max_rec);
            const uint64_t vxr_fields = w.out.size();
            w.null_offset();
            w.null_offset();
            const bool compressed = v.compression != NO_COMPRESSION && !v2;
            w.out.i32((v.rec_vary ? 1 : 0) | (v.pad_set ? 2 : 0) | (compressed ? 4 : 0));
            w.out.i32(0);
            w.out.i32(0);
            w.out.i32(-1);
            w.out.i32(-1);
            w.out.i32(v.num_elems);
            w.out.i32(int32_t(vi));
            const uint64_t cpr_field = w.out.size();
            w.out.offset(v2 ? 0xFFFFFFFFu : ~uint64_t(0), o);
            w.out.i32(v.blocking);
            w.out.text(v.name, uint64_t(lay.name));
            if (kind) {
                w.out.i32(int32_t(v.dims.size()));
                for (int32_t e : v.dims) w.out.i32(e);
            }
            for (int32_t dv : v.dim_varys) w.out.i32(dv ? -1 : 0);
            if (v.pad_set) {
                std::vector<uint8_t> pad = v.pad;
                if (swap) swap_elements(v.type, v.num_elems, pad.data());
                w.out.raw(pad.data(), pad.size());
            }
            w.end(vdr);
            if (compressed) {
                const uint64_t cpr = w.begin(CPR);
                w.out.patch_offset(cpr_field, cpr, o);
                w.out.i32(v.compression);
                w.out.i32(0);
                w.out.i32(1);
                w.out.i32(v.compression == GZIP_COMPRESSION ? v.gzip_level : 0);
                w.end(cpr);
            }
            if (v.max_rec < 0) continue;
            // Records are not sparse: every record up to MAXREC is written, the ones never
            // written holding the pad value, as readers expect of such variables.
            std::vector<std::pair<int32_t, int32_t>> runs{{0, v.max_rec}};
            const int64_t record_bytes = values_per_record(v) * value_bytes(v);
            const uint64_t vxr = w.begin(VXR);
            w.out.patch_offset(vxr_fields, vxr, o);
            w.out.patch_offset(vxr_fields + uint64_t(o), vxr, o);
            w.null_offset();
            const int32_t n = int32_t(runs.size());
            w.out.i32(n);
            w.out.i32(n);
            for (const auto& run : runs) w.out.i32(run.first);
            for (const auto& run : runs) w.out.i32(run.second);
            const uint64_t offsets = w.out.size();
            for (int32_t i = 0; i < n; ++i) w.null_offset();
            w.end(vxr);
            for (int32_t i = 0; i < n; ++i) {
                const int32_t first = runs[size_t(i)].first, last = runs[size_t(i)].second;
                const uint8_t* plain = v.data.data() + first * record_bytes;
                const uint64_t plain_size = uint64_t(int64_t(last - first + 1) * record_bytes);
                std::vector<uint8_t> block;
                if (swap) {
                    block.assign(plain, plain + plain_size);
                    swap_elements(v.type, int64_t(block.size()) / type_size(v.type), block.data());
                    plain = block.data();
                }
                uint64_t rec;
                std::vector<uint8_t> packed;
                if (compressed &&
                    (v.compression == GZIP_COMPRESSION ? gzip_deflate(plain, plain_size, v.gzip_level, packed)
                                                      : rle_encode(plain, plain_size, packed))) {
                    rec = w.begin(CVVR);
                    w.out.i32(0);
                    w.out.offset(packed.size(), o);
                    w.out.raw(packed.data(), packed.size());
                } else {
                    rec = w.begin(VVR);
                    w.out.raw(plain, plain_size);
                }
                w.end(rec);
                w.out.patch_offset(offsets + uint64_t(o) * uint64_t(i), rec, o);
            }
        }
    }
    if (sum) {
        w.out.patch_offset(gdr_heads + 3 * uint64_t(o), w.out.size() + 16, o);
    } else {
        w.out.patch_offset(gdr_heads + 3 * uint64_t(o), w.out.size(), o);
    }
    std::vector<uint8_t> image = std::move(w.out.bytes);
    if (compression_ != NO_COMPRESSION && !v2) {
        std::vector<uint8_t> packed;
        const bool ok = compression_ == GZIP_COMPRESSION
                            ? gzip_deflate(image.data() + 8, image.size() - 8, compression_level_, packed)
                            : rle_encode(image.data() + 8, image.size() - 8, packed);
        if (!ok) return CDF_INTERNAL_ERROR;
        s_writer c{c_image_writer(), lay, enc};
        c.out.u32(MAGIC_V3);
        c.out.u32(MAGIC_COMPRESSED);
        const uint64_t ccr = c.begin(CCR);
        const uint64_t cpr_field = c.out.size();
        c.null_offset();
        c.out.offset(image.size() - 8, o);
        c.out.i32(0);
        c.out.raw(packed.data(), packed.size());
        c.end(ccr);
        const uint64_t cpr = c.begin(CPR);
        c.out.patch_offset(cpr_field, cpr, o);
        c.out.i32(compression_);
        c.out.i32(0);
        c.out.i32(1);
        c.out.i32(compression_ == GZIP_COMPRESSION ? compression_level_ : 0);
        c.end(cpr);
        image = std::move(c.out.bytes);
    }
    if (sum) {
        uint8_t digest[16];
        if (!md5_digest(image.data(), image.size(), digest)) return CDF_INTERNAL_ERROR;
        image.insert(image.end(), digest, digest + 16);
    }
    result = std::move(image);
    return CDF_OK;
}

}  // namespace tl::cdf
