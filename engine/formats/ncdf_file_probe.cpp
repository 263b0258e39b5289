#include "formats/ncdf_file_probe.h"

#include "formats/ncdf_file_identity.h"
#include "formats/ncdf_frame.h"
#include "formats/ncdf_probe_process.h"

#include <netcdf.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

namespace tl {

namespace {

constexpr int32_t max_group_depth = 256;                 // groups nested deeper are not walked
constexpr size_t max_attribute_bytes = size_t(1) << 26;  // larger values are not read
constexpr size_t max_verdicts = 256;

void walk_attributes(int ncid, int varid, int natts) {
    for (int a = 0; a < natts; ++a) {
        char name[NC_MAX_NAME + 1] = {};
        nc_type type = NC_NAT;
        size_t length = 0;
        if (nc_inq_attname(ncid, varid, a, name) != NC_NOERR || nc_inq_att(ncid, varid, name, &type, &length) != NC_NOERR)
            continue;
        size_t size = 0;
        if (type == NC_STRING)
            size = sizeof(char*);
        else if (type <= NC_NAT || type > NC_STRING || nc_inq_type(ncid, type, nullptr, &size) != NC_NOERR)
            continue;
        if (size == 0 || length > max_attribute_bytes / size) continue;
        std::vector<unsigned char> values(length * size + 1);
        if (nc_get_att(ncid, varid, name, values.data()) == NC_NOERR && type == NC_STRING)
            nc_free_string(length, reinterpret_cast<char**>(values.data()));
    }
}

// An id list the library fills: the count first, then the ids.
template <typename F>
std::vector<int> id_list(F ask) {
    int n = 0;
    if (ask(&n, nullptr) != NC_NOERR || n <= 0) return {};
    std::vector<int> ids(static_cast<size_t>(n));
    if (ask(&n, ids.data()) != NC_NOERR) return {};
    ids.resize(size_t(n));
    return ids;
}

void walk_group(int ncid, int32_t depth) {
    int ndims = 0, nvars = 0, ngatts = 0, unlimited = -1;
    nc_inq(ncid, &ndims, &nvars, &ngatts, &unlimited);
    id_list([ncid](int* n, int* ids) { return nc_inq_unlimdims(ncid, n, ids); });
    char name[NC_MAX_NAME + 1] = {};
    for (int dim : id_list([ncid](int* n, int* ids) { return nc_inq_dimids(ncid, n, ids, 0); })) {
        size_t length = 0;
        nc_inq_dim(ncid, dim, name, &length);
    }
    walk_attributes(ncid, NC_GLOBAL, ngatts);
    // A variable's inquiry reads its dimension scales.
    std::vector<int> dims(NC_MAX_VAR_DIMS);
    for (int var : id_list([ncid](int* n, int* ids) { return nc_inq_varids(ncid, n, ids); })) {
        nc_type type = NC_NAT;
        int rank = 0, natts = 0;
        if (nc_inq_varndims(ncid, var, &rank) != NC_NOERR || rank < 0 || rank > NC_MAX_VAR_DIMS) continue;
        if (nc_inq_var(ncid, var, name, &type, &rank, dims.data(), &natts) != NC_NOERR) continue;
        for (int d = 0; d < rank; ++d) {
            size_t length = 0;
            nc_inq_dim(ncid, dims[size_t(d)], name, &length);
        }
        walk_attributes(ncid, var, natts);
    }
    if (depth >= max_group_depth) return;
    for (int group : id_list([ncid](int* n, int* ids) { return nc_inq_grps(ncid, n, ids); })) {
        nc_inq_grpname(group, name);
        walk_group(group, depth + 1);
    }
}

// The child's work: the library's status of the open. The close is walked too: it frees what
// the walk read.
int32_t walk_file(void* context) {
    int ncid = -1;
    const int status = nc_open(static_cast<const char*>(context), NC_NOWRITE, &ncid);
    if (status != NC_NOERR) return status;
    walk_group(ncid, 0);
    nc_close(ncid);
    return status;
}

struct s_verdict {
    s_file_identity file;
    std::string fault;
};

std::unordered_map<std::string, s_verdict> verdicts;

// A file the session holds open is not walked again: a child sharing the library's state of a
// file open for writing could write that state out.
bool held_open(const struct stat& st) {
    for (int32_t ncid : ncdf_open_files()) {
        size_t length = 0;
        if (nc_inq_path(ncid, &length, nullptr) != NC_NOERR) continue;
        std::string path(length + 1, '\0');
        struct stat other {};
        if (nc_inq_path(ncid, &length, path.data()) == NC_NOERR && ::stat(path.c_str(), &other) == 0 &&
            other.st_dev == st.st_dev && other.st_ino == st.st_ino)
            return true;
    }
    return false;
}

// The refusal's text for a walk that did not finish.
std::string refusal(const char* path, const s_probe_outcome& outcome) {
    if (outcome.end == e_probe_end::crashed)
        return std::string("damaged netCDF file ") + path + ": the library crashes reading it";
    if (outcome.end == e_probe_end::overran)
        return std::string("damaged netCDF file ") + path + ": the library does not finish reading it";
    return std::string("netCDF file ") + path + " cannot be checked: " + std::strerror(outcome.error);
}

void remember(const char* path, const struct stat& st, time_t walked, const std::string& fault) {
    const s_file_identity file = s_file_identity::of(st);
    if (!file.settled_at(walked)) {
        verdicts.erase(path);
        return;
    }
    if (verdicts.size() >= max_verdicts) verdicts.clear();
    verdicts[path] = s_verdict{file, fault};
}

}  // namespace

int ncdf_open_checked(const char* path, int mode, int* ncid) {
    struct stat st {};
    const bool checked = ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && !held_open(st);
    const auto known = checked ? verdicts.find(path) : verdicts.end();
    const bool kept = known != verdicts.end() && known->second.file.same_file(st);
    if (kept && !known->second.fault.empty()) raise_ncdf_error(known->second.fault.c_str());
    const time_t walked = time(nullptr);
    if (checked && !kept) {
        const s_probe_outcome outcome = run_probe(walk_file, const_cast<char*>(path), s_probe_limits{});
        if (outcome.end != e_probe_end::finished) {
            const std::string fault = refusal(path, outcome);
            if (outcome.end != e_probe_end::not_started) remember(path, st, walked, fault);
            raise_ncdf_error(fault.c_str());
        }
    }
    // The open and the walk run as in the child, and nothing is allocated between its start and
    // here: the library starts from the state it started from there and meets what it met
    // there. The inquiries after the open are answered from what it then holds.
    const int status = nc_open(path, mode, ncid);
    if (status == NC_NOERR) walk_group(*ncid, 0);
    if (checked && !kept) remember(path, st, walked, {});
    return status;
}

}  // namespace tl
