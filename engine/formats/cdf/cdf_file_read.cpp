// Opening a CDF: its description is read and checked; the records of uncompressed variables are
// only located (they are read in place when asked for), compressed ones are expanded into memory.
#include "formats/cdf/cdf_compress.h"
#include "formats/cdf/cdf_encoding.h"
#include "formats/cdf/cdf_file.h"
#include "formats/cdf/cdf_layout.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace tl::cdf {

namespace {

// Turns the bytes of a CDF into a c_cdf_file. open and parse_image each attach their bytes to
// source_ and pass the object to parse, which checks the magic, expands a wholly compressed file,
// then reads the file descriptor, the checksum, the global descriptor, both variable lists and the
// attributes with their entries. read_variables hands each variable's index to s_var_reader, which
// either notes where records lie or fills v.data, and marks them in v.written. Lists are followed
// by file offsets and bounded by the counts stored beside them. Helpers answer CORRUPTED_V3_CDF
// for either layout, and parse changes it to the status that fits the magic.
status read_entries(const s_reader& rd, uint64_t head, int32_t count, int32_t type, int32_t encoding,
                    std::map<int32_t, s_entry>& out) {
    uint64_t at = head;
    const int32_t o = rd.lay.off;
    // Size, type, next offset and nine numbers: with 8-byte offsets 8 + 4 + 8 + 36 = 56, which is
    // where the value begins.
    const uint64_t fixed = uint64_t(o) + 4 + uint64_t(o) + 4 * 9;
    for (int32_t walked = 0; !is_null_offset(at, rd.lay); ++walked) {
        // The count is an upper limit here: a null offset may end the list sooner, but a longer
        // list is refused. This also stops a cycle that passes through several records.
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
        // The value must fit in what the record has left after its fixed part; the subtraction
        // needs record() to have refused any size below fixed.
        if (bytes > size - fixed) return CORRUPTED_V3_CDF;
        const uint8_t* value = rd.in.at(at + fixed, bytes);
        if (!value) return CDF_READ_ERROR;
        s_entry e;
        e.type = data_type;
        e.num_elems = num_elems;
        e.value.assign(value, value + bytes);
        // The conversion works on the entry's own copy, so the stored bytes stay in the file's
        // encoding.
        to_host_form(encoding, data_type, num_elems, e.value.data());
        // Entries are keyed by their number: if two records carry the same one, the later in the
        // list replaces the earlier.
        out[num] = std::move(e);
        if (next == at) return CORRUPTED_V3_CDF;
        at = next;
    }
    return CDF_OK;
}

// Walks a variable's index: uncompressed records become blocks of the opened file; the records of
// a compressed variable are expanded into its memory.
struct s_var_reader {
    const s_reader& rd;
    s_variable& v;
    // Bytes of one record, counting only the dimensions that vary.
    int64_t record_bytes;
    int32_t compression;
    // Counts index records over the whole tree, not per level, so the limit holds for siblings and
    // children together.
    int32_t visited = 0;
    std::set<uint64_t> seen;

    // Takes records first to last, both included, stored uncompressed at offset. A variable read
    // in place only gains a block; one held in memory gets a copy, since a compressed variable may
    // have plain records too. For records 2 to 4 of 8 bytes, need is 3 * 8 = 24 and the copy lands
    // at byte 16 of v.data.
    status located(int32_t first, int32_t last, uint64_t offset, uint64_t bytes) {
        if (first < 0 || last < first || last > v.max_rec) return CORRUPTED_V3_CDF;
        const uint64_t need = (uint64_t(last) - uint64_t(first) + 1) * uint64_t(record_bytes);
        // A record longer than its range needs is accepted and the excess is ignored.
        if (bytes < need) return CORRUPTED_V3_CDF;
        if (v.in_memory) {
            const uint8_t* data = rd.in.at(offset, need);
            if (!data) return CDF_READ_ERROR;
            std::memcpy(v.data.data() + int64_t(first) * record_bytes, data, need);
        } else {
            s_block b;
            b.first = first;
            b.last = last;
            b.offset = offset;
            v.blocks.push_back(b);
        }
        // The end of std::fill is exclusive, hence the + 1: the range 2 to 4 sets flags 2, 3 and
        // 4.
        std::fill(v.written.begin() + first, v.written.begin() + last + 1, 1);
        return CDF_OK;
    }

    // Follows the siblings of one level in its loop and goes down a level through entry, which
    // calls back with depth + 1. The depth limit bounds the recursion, and visited and seen bound
    // the total work.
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
            // Each of the n slots takes two 4-byte record numbers and one offset, so all n must
            // fit in the record even when fewer are used. The product is formed in 64 bits, so a
            // large n cannot wrap it.
            if (n < 0 || used < 0 || used > n || uint64_t(n) * uint64_t(8 + o) > size - fixed) return CORRUPTED_V3_CDF;
            for (int32_t i = 0; i < used; ++i) {
                const int32_t first = rd.in.i32(p + 4 * uint64_t(i));
                // The three arrays lie one after another and are spaced by n, not by used: with n
                // = 10 and used = 3, the last numbers start at p + 40 and the offsets at p + 80.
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

    // Decides by the type of the record pointed at whether an index entry leads to a lower index,
    // plain records or compressed ones. Any other type is refused.
    status entry(int32_t first, int32_t last, uint64_t target, int32_t depth) {
        const int32_t o = rd.lay.off;
        // The type lies behind the size field, so both must be inside the file before it can be
        // read; the full check of the record follows once the type is known.
        if (!rd.in.inside(target, uint64_t(o) + 4)) return CORRUPTED_V3_CDF;
        const int32_t type = rd.in.i32(target + uint64_t(o));
        uint64_t size;
        // The range given for a lower index is not used: the entries of that index carry their own
        // ranges.
        if (type == VXR) return walk(target, depth + 1);
        if (type == VVR) {
            const uint64_t header = rd.lay.vvr_header();
            if (!rd.record(target, VVR, header, size)) return CORRUPTED_V3_CDF;
            return located(first, last, target + header, size - header);
        }
        if (type == CVVR) {
            // Size, type, one unused number and the packed size: 8 + 4 + 4 + 8 = 24 with 8-byte
            // offsets, so the packed size is read at 16 and the data start at 24.
            const uint64_t header = uint64_t(o) + 4 + 4 + uint64_t(o);
            if (!rd.record(target, CVVR, header, size)) return CORRUPTED_V3_CDF;
            const uint64_t csize = rd.off_at(target + uint64_t(o) + 8);
            if (csize > size - header) return CORRUPTED_V3_CDF;
            // Must come before the range is used to compute an address in v.data and to fill
            // v.written, both of which are sized for max_rec + 1 records.
            if (first < 0 || last < first || last > v.max_rec) return CORRUPTED_V3_CDF;
            // Without the variable's compression flag there is neither a known method nor a buffer
            // to expand into.
            if (!v.in_memory) return UNKNOWN_COMPRESSION;
            const uint64_t expected = (uint64_t(last) - uint64_t(first) + 1) * uint64_t(record_bytes);
            const uint8_t* packed = rd.in.at(target + header, csize);
            if (!packed) return CDF_READ_ERROR;
            // From here on target is the destination in memory and hides the file offset of the
            // same name.
            uint8_t* target = v.data.data() + int64_t(first) * record_bytes;
            if (!expand_block_into(compression, packed, csize, target, expected)) return DECOMPRESSION_ERROR;
            std::fill(v.written.begin() + first, v.written.begin() + last + 1, 1);
            return CDF_OK;
        }
        return CORRUPTED_V3_CDF;
    }

    // Blocks of one variable may not share records.
    status finish_blocks() {
        // Once sorted by first record, an overlap shows between neighbours: 0-4 and 5-9 pass, 0-4
        // and 4-9 are refused. Gaps are allowed. A variable held in memory has no blocks, so
        // nothing is compared for it.
        std::sort(v.blocks.begin(), v.blocks.end(), [](const s_block& a, const s_block& b) { return a.first < b.first; });
        for (size_t i = 1; i < v.blocks.size(); ++i)
            if (v.blocks[i].first <= v.blocks[i - 1].last) return CORRUPTED_V3_CDF;
        return CDF_OK;
    }
};

// The records of a variable of a multi-file CDF, from its own file: every record up to MAXREC is
// there (the file may hold more); a file missing or too short is refused, `fault` naming it.
status read_variable_file(const std::string& path, uint64_t bytes, std::vector<uint8_t>& out, std::string& fault) {
    if (path.empty()) return VAR_READ_ERROR;
    // Sets the message and yields the status together, so each refusal below is a single return.
    const auto refused = [&](const char* why) {
        fault = "variable file " + path + ": " + why;
        return VAR_READ_ERROR;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return refused(std::strerror(errno));
    struct stat st;
    c_store store;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // From here the store holds the descriptor, and no return below closes it by hand. st is
    // looked at only if fstat succeeded, because regular is false otherwise.
    store.attach_file(fd, regular && st.st_size > 0 ? uint64_t(st.st_size) : 0);
    if (!regular) return refused("not a regular file");
    if (store.size() < bytes) return refused("shorter than its records");
    out.resize(size_t(bytes));
    return store.read(0, out.data(), bytes) ? CDF_OK : refused("cannot be read");
}

// `multi_file`: the path of the CDF whose variables are in files of their own, else null.
status read_variables(const s_reader& rd, uint64_t head, int32_t count, bool z, int32_t encoding,
                      std::vector<s_variable>& out, const std::vector<int32_t>& r_dims,
                      const std::string* multi_file, std::string& fault) {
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
        // Skips the data type, the maximum record and both index offsets; the tail is not needed,
        // as the index is walked from its head.
        p += 8 + 2 * uint64_t(o);
        const int32_t flags = rd.in.i32(p);
        v.sparse_records = rd.in.i32(p + 4);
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
        // A max_rec of -1 means no records at all; then no index is walked and no variable file is
        // opened.
        if (elem == 0 || v.num_elems < 1 || max_rec < -1) return CORRUPTED_V3_CDF;
        // Limits the pad buffer allocated further down by the size of the file: 1100 times its
        // size plus 64 MiB, so a file of 1,000 bytes allows 68,208,864.
        if (uint64_t(v.num_elems) * uint64_t(elem) > rd.in.size() * 1100 + (uint64_t(1) << 26)) return CORRUPTED_V3_CDF;
        // Only the character types may have more than one element per value.
        if (v.type != CDF_CHAR && v.type != CDF_UCHAR && v.num_elems != 1) return CORRUPTED_V3_CDF;
        // r variables share the dimensions of the file, while z variables carry their own between
        // the name and the variances.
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
        // default_pad writes one element and fill_pattern repeats it over the rest, so a string of
        // 5 characters gets 5 pad characters. A pad stored in the file then replaces it.
        v.pad.resize(size_t(elem) * size_t(v.num_elems));
        default_pad(v.type, v.pad.data());
        fill_pattern(v.pad.data(), int64_t(v.pad.size()), v.pad.data(), size_t(elem));
        // Bit 2 says that a pad value follows the variances. It is put in host form at once,
        // because it is later copied into records that are already in that form.
        if (flags & 2) {
            if (p + v.pad.size() > end) return CORRUPTED_V3_CDF;
            const uint8_t* pad = rd.in.at(p, v.pad.size());
            if (!pad) return CDF_READ_ERROR;
            std::memcpy(v.pad.data(), pad, v.pad.size());
            to_host_form(encoding, v.type, v.num_elems, v.pad.data());
            v.pad_set = true;
        }
        int32_t compression = NO_COMPRESSION;
        if (multi_file) {
            if (flags & 4) return CORRUPTED_V3_CDF;  // variables of their own files are never compressed
            v.in_memory = true;
        } else if (flags & 4) {
            // Bit 4 marks a compressed variable. Its parameters record holds size, type, method,
            // one unused number, the parameter count and the parameters: with 8-byte offsets the
            // method is at 12, the count at 20 and the first parameter at 24.
            uint64_t csize;
            if (!rd.record(cpr, CPR, uint64_t(o) + 4 + 12, csize)) return CORRUPTED_V3_CDF;
            compression = rd.in.i32(cpr + uint64_t(o) + 4);
            const int32_t n_parms = rd.in.i32(cpr + uint64_t(o) + 12);
            if (compression == NO_COMPRESSION || !compression_known(compression)) return UNKNOWN_COMPRESSION;
            if (n_parms < 0 || uint64_t(o) + 16 + 4 * uint64_t(n_parms) > csize) return CORRUPTED_V3_CDF;
            v.compression = compression;
            v.gzip_level = n_parms > 0 && compression == GZIP_COMPRESSION ? rd.in.i32(cpr + uint64_t(o) + 16) : 0;
            v.in_memory = true;
        }
        // Records, checked against what the file could hold at all.
        std::vector<int32_t> dims = z ? v.dims : r_dims;
        int64_t per_record = int64_t(elem) * v.num_elems;
        // A dimension that does not vary is stored once and adds nothing: with 8-byte values,
        // dimensions 3 and 4 and only the first varying, a record takes 8 * 3 = 24 bytes.
        for (int32_t d = 0; d < n_dims; ++d)
            if (v.dim_varys[size_t(d)]) per_record *= dims[size_t(d)];
        if (max_rec >= 0 && multi_file) {
            // Dividing the product back shows whether it wrapped. The size of the main file is no
            // measure here, since the records lie elsewhere, so a fixed limit applies.
            const uint64_t all = (uint64_t(max_rec) + 1) * uint64_t(per_record);
            if (all / uint64_t(per_record) != (uint64_t(max_rec) + 1) || all > uint64_t(max_values) * 16)
                return CORRUPTED_V3_CDF;
            // out.size() is the variable's place in its list, because the variable is appended
            // only after its records are read; the name of its file depends on that order.
            const status s = read_variable_file(
                c_cdf_file::variable_file_name(*multi_file, z, int32_t(out.size())), all, v.data, fault);
            if (s != CDF_OK) return s;
            // The count is in values, not bytes: 240 bytes of an 8-byte type make 30 values.
            to_host_form(encoding, v.type, int64_t(v.data.size()) / elem, v.data.data());
            v.written.assign(size_t(int64_t(max_rec) + 1), 1);
            v.max_rec = max_rec;
        } else if (max_rec >= 0) {
            const uint64_t all = (uint64_t(max_rec) + 1) * uint64_t(per_record);
            // A file may not claim far more than it (compressed or with virtual records) could
            // plausibly stand for.
            const uint64_t limit = rd.in.size() * 1100 + (uint64_t(1) << 26);
            if (uint64_t(per_record) > limit || all / uint64_t(per_record) != (uint64_t(max_rec) + 1) || all > limit)
                return CORRUPTED_V3_CDF;
            if (v.in_memory) v.data.resize(all);
            // The buffers and v.max_rec must be set before the walk, which checks ranges against
            // v.max_rec and writes into both vectors.
            v.written.assign(size_t(int64_t(max_rec) + 1), 0);
            v.max_rec = max_rec;
            s_var_reader reader{rd, v, per_record, compression, 0, {}};
            status s = reader.walk(vxr_head, 0);
            if (s == CDF_OK) s = reader.finish_blocks();
            if (s != CDF_OK) return s;
            // A variable read in place is left as it is: its bytes stay in the file's encoding,
            // and its missing records stay 0 in v.written.
            if (v.in_memory) {
                // Records in no index entry are virtual: the pad value, once the rest is in host form.
                to_host_form(encoding, v.type, int64_t(v.data.size()) / elem, v.data.data());
                for (int32_t r = 0; r <= max_rec; ++r)
                    if (!v.written[size_t(r)])
                        fill_pattern(v.data.data() + int64_t(r) * per_record, per_record, v.pad.data(), v.pad.size());
            }
        }
        out.push_back(std::move(v));
        if (next == at) return CORRUPTED_V3_CDF;
        at = next;
    }
    // The list must hold exactly as many variables as the global descriptor claims; one that ends
    // early is refused too.
    return int32_t(out.size()) == count ? CDF_OK : CORRUPTED_V3_CDF;
}

// The digest of the file as stored: everything before its last 16 bytes, which hold it.
status check_digest(c_store& store) {
    const uint64_t size = store.size();
    // Room for the 8 magic bytes and the 16 of the digest, which also keeps size - 16 below from
    // wrapping.
    if (size < 16 + 8) return CORRUPTED_V3_CDF;
    uint8_t digest[16], stored[16];
    if (!md5_digest(store, size - 16, digest) || !store.read(size - 16, stored, 16)) return BAD_CHECKSUM;
    return std::memcmp(digest, stored, 16) == 0 ? CDF_OK : BAD_CHECKSUM;
}

}  // namespace

// Opens the CDF at path. Statuses below CDF_WARN are failures: out is then left alone and fault,
// if given, receives the message, which only some failures set. Other statuses are returned
// together with a filled out.
status c_cdf_file::open(const std::string& path, std::unique_ptr<c_cdf_file>& out, std::string* fault) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return NO_SUCH_CDF;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ::close(fd);
        return CDF_READ_ERROR;
    }
    std::unique_ptr<c_cdf_file> file(new c_cdf_file());
    // The descriptor passes to source_ here; only the fstat failure above has to close it by hand.
    file->source_.attach_file(fd, st.st_size > 0 ? uint64_t(st.st_size) : 0);
    // Must be set before parse, which derives the names of the variable files from it.
    file->path_ = path;
    const status s = parse(*file);
    if (s < CDF_WARN) {
        if (fault) *fault = file->fault_;
        return s;
    }
    file->opened_files_[0] = file->format_ == MULTI_FILE ? int32_t(file->r_vars_.size()) : 0;
    file->opened_files_[1] = file->format_ == MULTI_FILE ? int32_t(file->z_vars_.size()) : 0;
    out = std::move(file);
    return s;
}

// Parses a CDF held in memory from a private copy of image, so the caller's vector need not
// outlive the call. The result is marked read-only and closed, and path_ is not set.
status c_cdf_file::parse_image(const std::vector<uint8_t>& image, std::unique_ptr<c_cdf_file>& out) {
    std::unique_ptr<c_cdf_file> file(new c_cdf_file());
    file->source_.attach_image(std::vector<uint8_t>(image));
    const status s = parse(*file);
    if (s < CDF_WARN) return s;
    file->readonly_ = true;
    file->closed_ = true;
    out = std::move(file);
    return s;
}

// Reads everything into file, which is left partly filled on failure; both callers then drop it.
// Order matters: expansion precedes every record read, and the dimensions of the global descriptor
// must be known before the r variables are read.
status c_cdf_file::parse(c_cdf_file& file) {
    c_store& source = file.source_;
    c_image_reader magic(source);
    if (!magic.inside(0, 8)) return NOT_A_CDF;
    const uint32_t m1 = magic.u32(0), m2 = magic.u32(4);
    if (magic.failed()) return CDF_READ_ERROR;
    if (m1 != MAGIC_V3 && m1 != MAGIC_V2) return NOT_A_CDF;
    const s_layout lay = m1 == MAGIC_V3 ? layout_v3 : layout_v2;
    const status corrupted = m1 == MAGIC_V3 ? CORRUPTED_V3_CDF : CORRUPTED_V2_CDF;
    // The digest covers the file as stored, compressed or not.
    c_store packed;
    if (m2 == MAGIC_COMPRESSED) {
        // The whole file compressed: a CCR at 8 holds the rest of the file after its magic. It is
        // expanded into a scratch file (in memory for an image, or when no scratch file can be
        // made), which is then the source of every record.
        s_reader rd{c_image_reader(source), lay};
        uint64_t size;
        // Size, type, parameters offset, expanded size and one unused number: 8 + 4 + 8 + 8 + 4 =
        // 32 with 8-byte offsets, so the packed data start at byte 40 of the file.
        const uint64_t header = uint64_t(lay.off) + 4 + uint64_t(lay.off) + uint64_t(lay.off) + 4;
        if (!rd.record(8, CCR, header, size)) return corrupted;
        const uint64_t cpr = rd.off_at(8 + uint64_t(lay.off) + 4);
        const uint64_t usize = rd.off_at(8 + uint64_t(lay.off) * 2 + 4);
        uint64_t cpr_size;
        if (!rd.record(cpr, CPR, uint64_t(lay.off) + 16, cpr_size)) return corrupted;
        const int32_t kind = rd.in.i32(cpr + uint64_t(lay.off) + 4);
        if (kind == NO_COMPRESSION || !compression_known(kind)) return UNKNOWN_COMPRESSION;
        // Refuses an implausible expanded size before any output is made: the limit is 1100 times
        // the stored size plus 16 MiB.
        if (usize > source.size() * 1100 + (uint64_t(1) << 24)) return corrupted;
        file.compression_ = kind;
        file.compression_level_ = kind == GZIP_COMPRESSION ? rd.in.i32(cpr + uint64_t(lay.off) + 16) : 0;
        if (rd.in.failed()) return CDF_READ_ERROR;
        c_store expanded;
        if (!source.is_file() || !expanded.attach_scratch()) expanded.attach_image({});
        // The expanded file gets the magic of an uncompressed one, first word unchanged. The
        // output starts behind it at 8, so that the offsets stored in the records hold.
        uint8_t magic_bytes[8] = {uint8_t(m1 >> 24), uint8_t(m1 >> 16), uint8_t(m1 >> 8), uint8_t(m1), 0, 0, 0xFF, 0xFF};
        if (!expanded.write(0, magic_bytes, 8)) return CDF_WRITE_ERROR;
        uint64_t in_at = 8 + header, in_left = size - header, out_at = 8;
        // Feeds the packed bytes to the decoder, never beyond the end of the record: it returns 0
        // when none are left and -1 when a read fails.
        const t_pull pull = [&](uint8_t* buffer, uint64_t n) -> int64_t {
            n = std::min(n, in_left);
            if (!source.read(in_at, buffer, n)) return -1;
            in_at += n;
            in_left -= n;
            return int64_t(n);
        };
        const t_push push = [&](const uint8_t* data, uint64_t n) {
            if (!expanded.write(out_at, data, n)) return false;
            out_at += n;
            return true;
        };
        if (!inflate_stream(kind, usize, pull, push)) return DECOMPRESSION_ERROR;
        if (!expanded.flush()) return CDF_WRITE_ERROR;
        // After the first swap source holds the expanded file and expanded the stored one; the
        // second moves the stored one to packed, where it is kept for the digest. Readers of the
        // records must be made after this.
        source.swap(expanded);
        packed.swap(expanded);
    } else if (m2 != MAGIC_UNCOMPRESSED) {
        return NOT_A_CDF;
    }
    s_reader rd{c_image_reader(source), lay};
    const int32_t o = lay.off;
    uint64_t size;
    // Size, type, GDR offset, nine numbers, the copyright.
    const uint64_t cdr_fixed = uint64_t(o) + 4 + uint64_t(o) + 4 * 9 + uint64_t(lay.copyright);
    if (!rd.record(8, CDR, cdr_fixed, size)) return rd.in.failed() ? CDF_READ_ERROR : corrupted;
    uint64_t p = 8 + uint64_t(o) + 4;
    const uint64_t gdr = rd.off_at(p);
    p += uint64_t(o);
    file.version_ = rd.in.i32(p);
    file.release_ = rd.in.i32(p + 4);
    const int32_t encoding = rd.in.i32(p + 8);
    const int32_t flags = rd.in.i32(p + 12);
    file.increment_ = rd.in.i32(p + 24);
    file.copyright_ = rd.name(p + 36, uint64_t(lay.copyright));
    // HOST_ENCODING does not say which byte form the file was written in, so it cannot guide the
    // conversion.
    if (!encoding_supported(encoding) || encoding == HOST_ENCODING) return BAD_ENCODING;
    // Multi-file: the records of each variable are in a file of its own beside this one.
    file.format_ = (flags & 2) ? SINGLE_FILE : MULTI_FILE;
    if (file.format_ == MULTI_FILE && m2 == MAGIC_COMPRESSED) return corrupted;
    const std::string* multi_file = file.format_ == MULTI_FILE ? &file.path_ : nullptr;
    file.encoding_ = encoding;
    file.decoding_ = HOST_ENCODING;
    file.majority_ = (flags & 1) ? ROW_MAJOR : COLUMN_MAJOR;
    // The checksum, over everything before its own 16 bytes.
    if (flags & 4) {
        // Bit 4 announces a checksum; bit 8 must be set with it, as MD5 is the only kind handled
        // here.
        if (!(flags & 8)) return BAD_CHECKSUM;
        // packed is open only if the whole file was compressed; otherwise source still is the file
        // as stored.
        const status d = check_digest(packed.is_open() ? packed : source);
        if (d != CDF_OK) return d == CORRUPTED_V3_CDF ? corrupted : d;
        file.checksum_ = 1;
    }
    const uint64_t gdr_fixed = uint64_t(o) + 4 + uint64_t(o) * 4 + 4 * 5 + uint64_t(o) + 4 * 3;
    if (!rd.record(gdr, GDR, gdr_fixed, size)) return corrupted;
    p = gdr + uint64_t(o) + 4;
    const uint64_t rvdr = rd.off_at(p), zvdr = rd.off_at(p + uint64_t(o)), adr = rd.off_at(p + 2 * uint64_t(o));
    p += 4 * uint64_t(o);
    const int32_t n_rvars = rd.in.i32(p), n_attrs = rd.in.i32(p + 4), r_num_dims = rd.in.i32(p + 12),
                  n_zvars = rd.in.i32(p + 16);
    // Moves past the five numbers, one offset and three more numbers to the r dimensions. With
    // 8-byte offsets p goes from gdr + 44 to gdr + 84, which equals gdr_fixed.
    p += 20 + uint64_t(o) + 12;
    if (n_rvars < 0 || n_attrs < 0 || n_zvars < 0 || r_num_dims < 0 || r_num_dims > CDF_MAX_DIMS) return corrupted;
    if (p + 4 * uint64_t(r_num_dims) > gdr + size) return corrupted;
    for (int32_t d = 0; d < r_num_dims; ++d) {
        const int32_t e = rd.in.i32(p + 4 * uint64_t(d));
        if (e < 1) return corrupted;
        file.r_dims_.push_back(e);
    }
    status s = read_variables(rd, rvdr, n_rvars, false, encoding, file.r_vars_, file.r_dims_, multi_file, file.fault_);
    // Only the general corruption status is translated; others, such as a failed read or an
    // unknown compression, reach the caller as they are.
    if (s != CDF_OK) return s == CORRUPTED_V3_CDF ? corrupted : s;
    s = read_variables(rd, zvdr, n_zvars, true, encoding, file.z_vars_, file.r_dims_, multi_file, file.fault_);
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
        // Entries for the global scope or r variables and entries for z variables are separate
        // lists with separate record types, and their numbers may coincide, so they go into
        // separate maps.
        s = read_entries(rd, gr_head, n_gr, AGREDR, encoding, a.entries);
        if (s == CDF_OK) s = read_entries(rd, z_head, n_z, AZEDR, encoding, a.z_entries);
        if (s != CDF_OK) return s == CDF_READ_ERROR ? s : corrupted;
        file.attrs_.push_back(std::move(a));
        if (next == at) return corrupted;
        at = next;
    }
    if (int32_t(file.attrs_.size()) != n_attrs) return corrupted;
    // Most field reads above are not tested one by one; a failure the reader has noted is reported
    // here instead of returning success.
    if (rd.in.failed()) return CDF_READ_ERROR;
    return CDF_OK;
}

}  // namespace tl::cdf
