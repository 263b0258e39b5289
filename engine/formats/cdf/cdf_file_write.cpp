// Writing a CDF: the work file beside the target already holds the records written since the file
// was created or opened; at close the other records, the description and the index are appended,
// the file header points at them, and the work file is renamed over the target. A whole-file
// compressed CDF is built as an image in memory instead, as it is compressed as one block.
#include "formats/cdf/cdf_compress.h"
#include "formats/cdf/cdf_encoding.h"
#include "formats/cdf/cdf_file.h"
#include "formats/cdf/cdf_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::cdf {

namespace {

// A record writer over a buffer placed at `base` in the file: positions are file offsets, fields
// to patch are positions within the buffer.
struct s_writer {
    c_image_writer out;
    s_layout lay;
    uint64_t base = 0;
    uint64_t pos() const { return base + out.size(); }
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

// One index entry: records first .. last in the data record at `at`.
struct s_run {
    int32_t first, last;
    uint64_t at;
};

const s_layout& layout_of(int32_t version) { return version == 2 ? layout_v2 : layout_v3; }

// The magic numbers and the file header (CDR), pointing at the global description.
std::vector<uint8_t> header_bytes(const s_layout& lay, int32_t version, int32_t release, int32_t increment,
                                         int32_t encoding, bool row_major, bool single, bool sum,
                                         const std::string& copyright, uint64_t gdr) {
    const bool v2 = version == 2;
    s_writer w{c_image_writer(), lay, 0};
    w.out.u32(v2 ? MAGIC_V2 : MAGIC_V3);
    w.out.u32(MAGIC_UNCOMPRESSED);
    const uint64_t cdr = w.begin(CDR);
    w.out.offset(gdr, lay.off);
    w.out.i32(version);
    w.out.i32(release);
    w.out.i32(encoding);
    w.out.i32((row_major ? 1 : 0) | (single ? 2 : 0) | (sum ? 4 | 8 : 0));
    w.out.i32(0);
    w.out.i32(0);
    w.out.i32(increment);
    w.out.i32(v2 ? 0 : -1);
    w.out.i32(-1);
    w.out.text(copyright, uint64_t(lay.copyright));
    w.end(cdr);
    return std::move(w.out.bytes);
}

// A new file beside the target, for what will take its place: its descriptor (-1 when none can
// be made) and its name.
int create_beside(const std::string& path, std::string& name) {
    std::string pattern = path + ".tmp-XXXXXX";
    const int fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    // mkostemp makes 0600; a new file gets 0666 less the umask, as any other the engine makes.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    name = pattern;
    return fd;
}

}  // namespace

bool c_cdf_file::converts() const { return !encoding_is_host_form(file_encoding()); }

c_cdf_file::~c_cdf_file() {
    // A file never closed leaves no work file behind.
    if (work_.is_open()) {
        work_.close();
        unlink(work_path_.c_str());
    }
}

status c_cdf_file::ensure_work() {
    if (work_.is_open()) return CDF_OK;
    if (readonly_) return READ_ONLY_MODE;
    std::string name;
    const int fd = create_beside(path_, name);
    if (fd < 0) return CDF_WRITE_ERROR;
    return start_work(fd, name);
}

status c_cdf_file::start_work(int fd, const std::string& path) {
    work_.attach_file(fd, 0);
    work_path_ = path;
    // Room for the header, written at close when the rest is known.
    const std::vector<uint8_t> header = header_bytes(layout_of(version_), version_, release_, increment_, 0, true,
                                                     true, false, copyright_, 0);
    if (!work_.write(0, header.data(), header.size())) {
        work_.close();
        unlink(work_path_.c_str());
        work_path_.clear();
        return CDF_WRITE_ERROR;
    }
    work_end_ = header.size();
    return CDF_OK;
}

void c_cdf_file::index_counts(const s_variable& v, int32_t& records, int32_t& entries) const {
    entries = 0;
    if (v.max_rec >= 0) {
        if (v.in_memory) {
            entries = 1;
        } else {
            int32_t next = 0;
            for (const s_block& b : v.blocks) {
                if (b.first > v.max_rec) break;
                entries += b.first > next ? 2 : 1;
                next = std::min(b.last, v.max_rec) + 1;
            }
            entries += next <= v.max_rec;
        }
    }
    records = entries > 0 ? 1 : 0;
}

status c_cdf_file::finish(c_store& out) {
    const bool in_place = &out == &work_;
    const bool v2 = version_ == 2;
    const s_layout& lay = layout_of(version_);
    const int32_t o = lay.off;
    const uint64_t hdr = lay.vvr_header();
    const int32_t enc = encoding_ == HOST_ENCODING ? IBMPC_ENCODING : encoding_;
    const bool swap = converts();
    const bool sum = checksum_ != 0 && !v2;
    uint64_t tail = in_place ? std::max(work_end_, work_.size()) : 0;
    if (!in_place) {
        const std::vector<uint8_t> placeholder =
            header_bytes(lay, version_, release_, increment_, enc, true, true, false, copyright_, 0);
        if (!out.write(0, placeholder.data(), placeholder.size())) return CDF_WRITE_ERROR;
        tail = out.size();
    }
    // A data record at the tail: its header, then n bytes that `body` writes after it.
    const auto data_record = [&](int32_t type, uint64_t n, uint64_t& at) {
        at = tail;
        c_image_writer h;
        h.offset(hdr + n, o);
        h.i32(type);
        tail += hdr + n;
        return out.write(at, h.bytes.data(), h.bytes.size());
    };
    // Records no block holds: the pad value, as readers expect of variables that are not sparse.
    const auto pad_record = [&](const s_variable& v, int32_t first, int32_t last, std::vector<s_run>& runs) {
        const uint64_t n = uint64_t(last - first + 1) * uint64_t(record_bytes(v));
        std::vector<uint8_t> pad = v.pad;
        if (swap) to_file_form(enc, v.type, v.num_elems, pad.data());
        uint64_t at;
        if (!data_record(VVR, n, at) || !out.fill(at + hdr, n, pad.data(), pad.size())) return false;
        runs.push_back({first, last, at});
        return true;
    };
    std::vector<std::vector<s_run>> runs[2];
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<s_variable>& list = kind ? z_vars_ : r_vars_;
        runs[kind].resize(list.size());
        for (size_t vi = 0; vi < list.size(); ++vi) {
            const s_variable& v = list[vi];
            std::vector<s_run>& r = runs[kind][vi];
            // A multi-file CDF's records are in the variables' own files.
            if (v.max_rec < 0 || format_ == MULTI_FILE) continue;
            const int64_t rb = record_bytes(v);
            if (v.in_memory) {
                const uint8_t* plain = v.data.data();
                const uint64_t plain_size = uint64_t(int64_t(v.max_rec + 1) * rb);
                std::vector<uint8_t> block;
                if (swap) {
                    block.assign(plain, plain + plain_size);
                    to_file_form(enc, v.type, int64_t(block.size()) / type_size(v.type), block.data());
                    plain = block.data();
                }
                std::vector<uint8_t> packed;
                const bool compressed = v.compression != NO_COMPRESSION && !v2;
                uint64_t at;
                if (compressed &&
                    compress_block(v.compression, v.gzip_level, plain, plain_size, packed)) {
                    c_image_writer h;
                    h.offset(hdr + 4 + uint64_t(o) + packed.size(), o);
                    h.i32(CVVR);
                    h.i32(0);
                    h.offset(packed.size(), o);
                    at = tail;
                    tail += h.size() + packed.size();
                    if (!out.write(at, h.bytes.data(), h.size()) ||
                        !out.write(at + h.size(), packed.data(), packed.size()))
                        return CDF_WRITE_ERROR;
                } else if (!data_record(VVR, plain_size, at) || !out.write(at + hdr, plain, plain_size)) {
                    return CDF_WRITE_ERROR;
                }
                r.push_back({0, v.max_rec, at});
                continue;
            }
            int32_t next = 0;
            for (const s_block& b : v.blocks) {
                if (b.first > v.max_rec) break;
                if (b.first > next && !pad_record(v, next, b.first - 1, r)) return CDF_WRITE_ERROR;
                const int32_t last = std::min(b.last, v.max_rec);
                const uint64_t n = uint64_t(b.last - b.first + 1) * uint64_t(rb);
                if (in_place && b.in_work) {
                    const uint64_t vvr = b.offset - hdr;
                    c_image_writer h;
                    h.offset(hdr + n, o);
                    if (!out.write(vvr, h.bytes.data(), h.size())) return CDF_WRITE_ERROR;
                    r.push_back({b.first, last, vvr});
                } else {
                    const uint64_t used = uint64_t(last - b.first + 1) * uint64_t(rb);
                    uint64_t at;
                    if (!data_record(VVR, used, at) || !out.copy_from(store_of(b), b.offset, at + hdr, used))
                        return CDF_WRITE_ERROR;
                    r.push_back({b.first, last, at});
                }
                next = last + 1;
            }
            if (next <= v.max_rec && !pad_record(v, next, v.max_rec, r)) return CDF_WRITE_ERROR;
        }
    }
    // The description, after the records.
    s_writer w{c_image_writer(), lay, tail};
    const uint64_t gdr = w.begin(GDR);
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
        w.out.patch_offset(prev_adr_next, w.base + adr, o);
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
                w.out.patch_offset(link, w.base + aedr, o);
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
                if (swap) to_file_form(enc, e.type, e.num_elems, value.data());
                w.out.raw(value.data(), value.size());
                w.end(aedr);
            }
        }
    }
    // Variables: the description, its compression parameters and its index.
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<s_variable>& list = kind ? z_vars_ : r_vars_;
        uint64_t link = gdr_heads + uint64_t(kind) * uint64_t(o);
        for (size_t vi = 0; vi < list.size(); ++vi) {
            const s_variable& v = list[vi];
            const uint64_t vdr = w.begin(kind ? ZVDR : RVDR);
            w.out.patch_offset(link, w.base + vdr, o);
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
                if (swap) to_file_form(enc, v.type, v.num_elems, pad.data());
                w.out.raw(pad.data(), pad.size());
            }
            w.end(vdr);
            if (compressed) {
                const uint64_t cpr = w.begin(CPR);
                w.out.patch_offset(cpr_field, w.base + cpr, o);
                w.out.i32(v.compression);
                w.out.i32(0);
                w.out.i32(1);
                w.out.i32(v.compression == GZIP_COMPRESSION ? v.gzip_level : 0);
                w.end(cpr);
            }
            const std::vector<s_run>& r = runs[kind][vi];
            if (r.empty()) continue;
            const uint64_t vxr = w.begin(VXR);
            w.out.patch_offset(vxr_fields, w.base + vxr, o);
            w.out.patch_offset(vxr_fields + uint64_t(o), w.base + vxr, o);
            w.null_offset();
            const int32_t n = int32_t(r.size());
            w.out.i32(n);
            w.out.i32(n);
            for (const s_run& run : r) w.out.i32(run.first);
            for (const s_run& run : r) w.out.i32(run.last);
            for (const s_run& run : r) w.out.offset(run.at, o);
            w.end(vxr);
        }
    }
    const uint64_t end = w.pos() + (sum ? 16 : 0);
    // Offsets of the 2.x layout have 32 bits.
    if (v2 && end > 0xFFFFFFFFu) return CDF_WRITE_ERROR;
    w.out.patch_offset(gdr_heads + 3 * uint64_t(o), end, o);
    if (!out.write(tail, w.out.bytes.data(), w.out.size())) return CDF_WRITE_ERROR;
    const std::vector<uint8_t> header =
        header_bytes(lay, version_, release_, increment_, enc, majority_ == ROW_MAJOR, format_ == SINGLE_FILE, sum,
                     copyright_, tail + gdr);
    if (!out.write(0, header.data(), header.size()) || !out.flush()) return CDF_WRITE_ERROR;
    return CDF_OK;
}

namespace {

// The whole file compressed into `out`: the magic, a CCR holding everything of `plain` after its
// magic, and the CPR. The digest, when on, is the caller's.
status compress_into(const s_layout& lay, int32_t kind, int32_t level, c_store& plain, c_store& out) {
    const int32_t o = lay.off;
    s_writer c{c_image_writer(), lay, 0};
    c.out.u32(MAGIC_V3);
    c.out.u32(MAGIC_COMPRESSED);
    c.begin(CCR);
    const uint64_t cpr_field = c.out.size();
    c.null_offset();
    c.out.offset(plain.size() - 8, o);
    c.out.i32(0);
    if (!out.write(0, c.out.bytes.data(), c.out.size())) return CDF_WRITE_ERROR;
    uint64_t in_at = 8, out_at = c.out.size();
    const t_pull pull = [&](uint8_t* buffer, uint64_t n) -> int64_t {
        n = std::min(n, plain.size() - in_at);
        if (!plain.read(in_at, buffer, n)) return -1;
        in_at += n;
        return int64_t(n);
    };
    const t_push push = [&](const uint8_t* data, uint64_t n) {
        if (!out.write(out_at, data, n)) return false;
        out_at += n;
        return true;
    };
    const auto rewind = [&] {
        in_at = 8;
        return true;
    };
    if (!deflate_stream(kind, level, pull, push, rewind)) return CDF_WRITE_ERROR;
    // The CCR's size, then the CPR after it.
    c_image_writer size_field;
    size_field.offset(out_at - 8, o);
    s_writer p{c_image_writer(), lay, out_at};
    const uint64_t cpr = p.begin(CPR);
    p.out.i32(kind);
    p.out.i32(0);
    p.out.i32(1);
    p.out.i32(kind == GZIP_COMPRESSION ? level : 0);
    p.end(cpr);
    c_image_writer link;
    link.offset(out_at, o);
    if (!out.write(8, size_field.bytes.data(), size_field.size()) ||
        !out.write(cpr_field, link.bytes.data(), link.size()) ||
        !out.write(out_at, p.out.bytes.data(), p.out.size()) || !out.flush())
        return CDF_WRITE_ERROR;
    return CDF_OK;
}

// The digest of everything in the store, appended to it.
status append_digest(c_store& store) {
    const uint64_t size = store.size();
    uint8_t digest[16];
    if (!md5_digest(store, size, digest)) return CDF_READ_ERROR;
    return store.write(size, digest, 16) && store.flush() ? CDF_OK : CDF_WRITE_ERROR;
}

// A file written beside the target by `fill`, which then takes its place.
template <typename F>
status write_beside(const std::string& path, F&& fill) {
    std::string name;
    const int fd = create_beside(path, name);
    if (fd < 0) return CDF_WRITE_ERROR;
    c_store out;
    out.attach_file(fd, 0);
    status s = fill(out);
    if (!out.close() && s == CDF_OK) s = CDF_WRITE_ERROR;
    if (s == CDF_OK && rename(name.c_str(), path.c_str()) != 0) s = CDF_CLOSE_ERROR;
    if (s != CDF_OK) unlink(name.c_str());
    return s;
}

}  // namespace

status c_cdf_file::serialize(std::vector<uint8_t>& result) {
    status s = settle_previous_records();
    if (s != CDF_OK) return s;
    c_store built;
    built.attach_image({});
    s = finish(built);
    if (s != CDF_OK) return s;
    std::vector<uint8_t> image;
    if (compression_ != NO_COMPRESSION && version_ != 2) {
        c_store packed;
        packed.attach_image({});
        s = compress_into(layout_of(version_), compression_, compression_level_, built, packed);
        if (s != CDF_OK) return s;
        image = std::move(packed.image());
    } else {
        image = std::move(built.image());
    }
    if (checksum_ != 0 && version_ != 2) {
        uint8_t digest[16];
        if (!md5_digest(image.data(), image.size(), digest)) return CDF_INTERNAL_ERROR;
        image.insert(image.end(), digest, digest + 16);
    }
    result = std::move(image);
    return CDF_OK;
}

status c_cdf_file::close() {
    if (closed_) return CDF_OK;
    closed_ = true;
    status s = CDF_OK;
    bool kept = false;
    // A file created here is always finished, as it holds nothing valid before.
    if ((!readonly_ || work_in_place_) && dirty_) {
        s = settle_previous_records();
        if (s == CDF_OK && compression_ != NO_COMPRESSION && version_ != 2) {
            // The whole file is built in a scratch file (in memory when none can be made), then
            // compressed beside the target.
            c_store plain;
            if (!plain.attach_scratch()) plain.attach_image({});
            s = finish(plain);
            if (s == CDF_OK)
                s = write_beside(path_, [&](c_store& out) {
                    status w = compress_into(layout_of(version_), compression_, compression_level_, plain, out);
                    if (w == CDF_OK && checksum_ != 0) w = append_digest(out);
                    return w;
                });
            kept = s == CDF_OK;
        } else {
            // A multi-file CDF's variable files first: the header that describes them comes last.
            if (s == CDF_OK && format_ == MULTI_FILE) s = write_variable_files();
            if (s == CDF_OK) s = ensure_work();
            if (s == CDF_OK) s = finish(work_);
            if (s == CDF_OK && checksum_ != 0 && version_ != 2) s = append_digest(work_);
            if (!work_.close() && s == CDF_OK) s = CDF_WRITE_ERROR;
            if (s == CDF_OK && !work_in_place_ && rename(work_path_.c_str(), path_.c_str()) != 0) s = CDF_CLOSE_ERROR;
            kept = s == CDF_OK;
        }
    }
    source_.close();
    if (work_.is_open()) work_.close();
    // A work file that did not become the file goes; so does a new file that could not be finished
    // (a new file's name holds the result once it is kept, however it was written).
    const bool became_file = kept && (work_in_place_ || compression_ == NO_COMPRESSION);
    if (!work_path_.empty() && !became_file) unlink(work_path_.c_str());
    work_path_.clear();
    return s;
}

status c_cdf_file::write_variable_files() {
    for (int kind = 0; kind < 2; ++kind) {
        const std::vector<s_variable>& list = kind ? z_vars_ : r_vars_;
        for (size_t vi = 0; vi < list.size(); ++vi) {
            const s_variable& v = list[vi];
            const uint64_t bytes = uint64_t(int64_t(v.max_rec + 1) * record_bytes(v));
            const status s = write_beside(variable_file_name(path_, kind != 0, int32_t(vi)), [&](c_store& out) {
                constexpr uint64_t piece = uint64_t(4) << 20;
                const uint64_t elem = uint64_t(type_size(v.type));
                std::vector<uint8_t> chunk;
                for (uint64_t at = 0; at < bytes;) {
                    const uint64_t now = std::min(bytes - at, piece / elem * elem);
                    chunk.assign(v.data.begin() + int64_t(at), v.data.begin() + int64_t(at + now));
                    to_file_form(file_encoding(), v.type, int64_t(now / elem), chunk.data());
                    if (!out.write(at, chunk.data(), now)) return CDF_WRITE_ERROR;
                    at += now;
                }
                return out.flush() ? CDF_OK : VAR_WRITE_ERROR;
            });
            if (s != CDF_OK) return s == CDF_WRITE_ERROR ? VAR_WRITE_ERROR : s;
        }
        // Files of variables deleted since the CDF was opened.
        for (int32_t n = int32_t(list.size()); n < opened_files_[kind]; ++n)
            unlink(variable_file_name(path_, kind != 0, n).c_str());
        opened_files_[kind] = int32_t(list.size());
    }
    return CDF_OK;
}

void c_cdf_file::remove_variable_files() {
    if (format_ != MULTI_FILE) return;
    for (int kind = 0; kind < 2; ++kind) {
        const int32_t n = std::max(int32_t((kind ? z_vars_ : r_vars_).size()), opened_files_[kind]);
        for (int32_t i = 0; i < n; ++i) unlink(variable_file_name(path_, kind != 0, i).c_str());
    }
}

status c_cdf_file::remove() {
    closed_ = true;
    remove_variable_files();
    source_.close();
    if (work_.is_open()) work_.close();
    if (!work_path_.empty() && !work_in_place_) unlink(work_path_.c_str());
    work_path_.clear();
    return unlink(path_.c_str()) == 0 ? CDF_OK : CDF_CLOSE_ERROR;
}

}  // namespace tl::cdf
