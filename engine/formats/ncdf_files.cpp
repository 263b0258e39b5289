/*
 * Bridges NCDF calls on files, groups and dimensions to the netCDF C library. A routine sets up
 * its name scope, takes its arguments from the c_arg frame, calls the library and puts the answer
 * in arg.result or in the caller's variables. Ids from open, create or the group routines come
 * back in as the first argument of later calls. Library statuses go to ncdf_check, except where a
 * failure is itself an answer or the message must name the file. Open and create record the id
 * with ncdf_remember_file; close and an abort drop it again.
 */
#include "formats/ncdf_files.h"

#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "formats/format_args.h"
#include "formats/ncdf_file_probe.h"
#include "formats/ncdf_frame.h"

#include <netcdf.h>

#include <string>

namespace tl {

using routine_args::flag;
using routine_args::follow;
using routine_args::keyword;


namespace {

// These values are keyword positions, counted from 0 for each routine and used as the index given
// to flag and keyword. Reordering one makes the routine read a different keyword.
enum { KW_OPEN_NOWRITE, KW_OPEN_WRITE };
enum { KW_CREATE_CLOBBER, KW_CREATE_NETCDF3_64BIT, KW_CREATE_NETCDF4_FORMAT, KW_CREATE_NOCLOBBER };
// KW_CONTROL_COUNT must stay last: it comes to 9, the bound any_keyword loops to.
enum {
    KW_CONTROL_ABORT, KW_CONTROL_ENDEF, KW_CONTROL_FILL, KW_CONTROL_NOFILL, KW_CONTROL_NOVERBOSE,
    KW_CONTROL_OLDFILL, KW_CONTROL_REDEF, KW_CONTROL_SYNC, KW_CONTROL_VERBOSE, KW_CONTROL_COUNT
};

// The index counts from 0, while the number handed to the converting and checking helpers counts
// from 1: arg_at(arg, 1) goes with position 2.
c_data& arg_at(c_arg& arg, int32_t i) { return follow(arg.args[i]); }
int32_t ncid_arg(c_arg& arg) { return to_i4_strict(arg_at(arg, 0), 1); }

// Looks at whether a keyword was passed, not at its value.
bool any_keyword(c_arg& arg, int32_t n) {
    for (int32_t k = 0; k < n; ++k)
        if (keyword(arg, k)) return true;
    return false;
}

}  // namespace

// Answers 1 without looking at any argument or file.
void sf_ncdf_exists(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_EXISTS");
    arg.result->set_int(1);
}

void sf_ncdf_open(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_OPEN");
    const char* name = require_name(arg_at(arg, 0), 1)->text();
    // 2 stands for WRITE; any other result, no keyword included, opens read-only.
    const int32_t which = routine_args::exclusive_keyword_pair(arg, KW_OPEN_NOWRITE, KW_OPEN_WRITE);
    int ncid = -1;
    // The library's reason names no file: the message names the one that would not open.
    if (const int status = ncdf_open_checked(name, which == 2 ? NC_WRITE : NC_NOWRITE, &ncid); status != NC_NOERR)
        raise_ncdf_error((std::string(nc_strerror(status)) + ": " + name).c_str());
    // Comes after the status test, so a failed open records nothing. ncdf_open_checked goes
    // through the session's open files to avoid probing one that is already held.
    ncdf_remember_file(ncid);
    arg.result->set_long(ncid);
}

void sf_ncdf_create(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_CREATE");
    const char* name = require_name(arg_at(arg, 0), 1)->text();
    const int32_t which =
        routine_args::exclusive_keyword_pair(arg, KW_CREATE_CLOBBER, KW_CREATE_NOCLOBBER);
    // Without CLOBBER the mode is NC_NOCLOBBER, so creating over an existing file fails instead of
    // emptying it.
    int mode = which == 1 ? NC_CLOBBER : NC_NOCLOBBER;
    // NETCDF4_FORMAT wins when both format keywords are set; with neither, the library's default
    // format is used.
    if (flag(arg, KW_CREATE_NETCDF4_FORMAT))
        mode |= NC_NETCDF4;
    else if (flag(arg, KW_CREATE_NETCDF3_64BIT))
        mode |= NC_64BIT_OFFSET;
    int ncid = -1;
    // The library's reason names no file: the message names the one that could not be made.
    if (const int status = nc_create(name, mode, &ncid); status != NC_NOERR)
        raise_ncdf_error((std::string(nc_strerror(status)) + ": " + name).c_str());
    ncdf_remember_file(ncid);
    arg.result->set_long(ncid);
}

void sp_ncdf_close(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_NCDF_CLOSE");
    const int32_t ncid = ncid_arg(arg);
    ncdf_check(nc_close(ncid));
    // The library can give a closed file's id to a later open, so the id must not stay recorded.
    ncdf_forget_file(ncid);
}

// The steps run in the order written here, whatever order the caller used. ENDEF comes before
// SYNC, so one call can leave define mode and then write the file out.
void sp_ncdf_control(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_NCDF_CONTROL");
    if (!any_keyword(arg, KW_CONTROL_COUNT)) return;
    // Called only for its check of the pair: the result is unused, and neither keyword changes
    // anything below.
    routine_args::exclusive_keyword_pair(arg, KW_CONTROL_VERBOSE, KW_CONTROL_NOVERBOSE);
    const int32_t fill = routine_args::exclusive_keyword_pair(arg, KW_CONTROL_FILL, KW_CONTROL_NOFILL);
    // Used only when fill is not 0, so NC_FILL here is no default applied to the file.
    const int fill_mode = fill == 2 ? NC_NOFILL : NC_FILL;
    c_data* oldfill = keyword(arg, KW_CONTROL_OLDFILL);
    const bool needs_id = keyword(arg, KW_CONTROL_ABORT) || keyword(arg, KW_CONTROL_ENDEF) || oldfill ||
                          keyword(arg, KW_CONTROL_REDEF) || keyword(arg, KW_CONTROL_SYNC) || fill != 0;
    // A call with just VERBOSE or NOVERBOSE ends here, before the file id is read.
    if (!needs_id) return;
    const int32_t ncid = ncid_arg(arg);
    if (flag(arg, KW_CONTROL_ABORT)) {
        ncdf_check(nc_abort(ncid));
        ncdf_forget_file(ncid);
    }
    if (flag(arg, KW_CONTROL_ENDEF)) ncdf_check(nc_enddef(ncid));
    if (fill != 0) {
        int old = 0;
        ncdf_check(nc_set_fill(ncid, fill_mode, &old));
        if (oldfill) oldfill->set_long(old);
    } else if (oldfill) {
        // Asking for the mode means setting one: the old mode is put back at once.
        int old = 0, scratch = 0;
        ncdf_check(nc_set_fill(ncid, NC_FILL, &old));
        // The replaced mode goes to scratch because it is the NC_FILL set a line earlier; writing
        // it to old would lose the answer.
        ncdf_check(nc_set_fill(ncid, old, &scratch));
        oldfill->set_long(old);
    }
    if (flag(arg, KW_CONTROL_REDEF)) ncdf_check(nc_redef(ncid));
    if (flag(arg, KW_CONTROL_SYNC)) ncdf_check(nc_sync(ncid));
}

void sf_ncdf_inquire(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_INQUIRE");
    const int32_t ncid = ncid_arg(arg);
    int ndims = 0, nvars = 0, ngatts = 0, recdim = 0;
    // recdim comes back as -1 when there is no unlimited dimension.
    ncdf_check(nc_inq(ncid, &ndims, &nvars, &ngatts, &recdim));
    c_data values[4];
    values[0].set_long(ndims);
    values[1].set_long(nvars);
    values[2].set_long(ngatts);
    values[3].set_long(recdim);
    ncdf_make_struct(*arg.result, {{2, &values[0]}, {3, &values[1]}, {4, &values[2]}, {5, &values[3]}});
}

void sf_ncdf_groupdef(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_GROUPDEF");
    const int32_t ncid = ncid_arg(arg);
    const char* name = require_name(arg_at(arg, 1), 2)->text();
    int group = -1;
    ncdf_check(nc_def_grp(ncid, name, &group));
    arg.result->set_long(group);
}

void sf_ncdf_groupname(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_GROUPNAME");
    const int32_t group = ncid_arg(arg);
    char name[NC_MAX_NAME + 1] = {};
    ncdf_check(nc_inq_grpname(group, name));
    arg.result->set_string_cstr(name);
}

void sf_ncdf_fullgroupname(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_FULLGROUPNAME");
    const int32_t group = ncid_arg(arg);
    size_t length = 0;
    // Asks for the length alone, to size the buffer. The length leaves out the terminating zero:
    // "/a/b" gives 4, needs 5 bytes, and is returned as 4 characters.
    ncdf_check(nc_inq_grpname_full(group, &length, nullptr));
    if (length == 0) {
        arg.result->set_empty_string();
        return;
    }
    std::string path(length + 1, '\0');
    ncdf_check(nc_inq_grpname_full(group, &length, path.data()));
    arg.result->set_string(path.data(), uint32_t(length));
}

void sf_ncdf_groupparent(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_GROUPPARENT");
    const int32_t group = ncid_arg(arg);
    int parent = -1;
    // The status is kept so that NC_ENOGRP can become the answer -1, while other failures still
    // reach ncdf_check.
    const int status = nc_inq_grp_parent(group, &parent);
    if (status == NC_ENOGRP)
        parent = -1;  // the root group has no parent
    else
        ncdf_check(status);
    arg.result->set_long(parent);
}

void sf_ncdf_groupsinq(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_GROUPSINQ");
    const int32_t ncid = ncid_arg(arg);
    ncdf_id_list(*arg.result, [ncid](int* n, int* list) { return nc_inq_grps(ncid, n, list); });
}

void sf_ncdf_ncidinq(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_NCIDINQ");
    const int32_t ncid = ncid_arg(arg);
    const char* name = require_name(arg_at(arg, 1), 2)->text();
    int group = -1;
    // Any failure, a bad ncid as much as an unknown name, gives -1 and raises no error.
    if (nc_inq_grp_ncid(ncid, name, &group) != 0) group = -1;
    arg.result->set_long(group);
}

void sf_ncdf_dimdef(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_DIMDEF");
    const bool unlimited = flag(arg, 0);
    // UNLIMITED takes the place of the length argument. Both counts are checked before argument 3
    // is read.
    if (unlimited && arg.n_args == 3) raise_error(E_ARGMANY);
    if (!unlimited && arg.n_args == 2) raise_error(E_ARGFEW);
    const int32_t ncid = ncid_arg(arg);
    const char* name = string_arg(arg_at(arg, 1), 2)->text();
    // NC_UNLIMITED is 0, so a given length of 0 reaches the library as the same value.
    const size_t length = unlimited ? NC_UNLIMITED : size_t(to_u8_strict(arg_at(arg, 2), 3));
    int dim = -1;
    ncdf_check(nc_def_dim(ncid, name, length, &dim));
    arg.result->set_long(dim);
}

void sf_ncdf_dimid(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_DIMID");
    // Insists on a name here; DIMINQ and DIMRENAME call ncdf_dim_id_arg without this check.
    check_string(arg_at(arg, 1), 2);
    const int32_t ncid = ncid_arg(arg);
    arg.result->set_long(ncdf_dim_id_arg(ncid, arg_at(arg, 1), 2));
}

void sp_ncdf_diminq(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_NCDF_DIMINQ");
    const int32_t ncid = ncid_arg(arg);
    const int32_t dim = ncdf_dim_id_arg(ncid, arg_at(arg, 1), 2);
    char name[NC_MAX_NAME + 1] = {};
    size_t length = 0;
    ncdf_check(nc_inq_dim(ncid, dim, name, &length));
    arg_at(arg, 2).set_string_cstr(name);
    // 2147483647 is the largest length returned as a 32-bit long; 2147483648 and up become a
    // 64-bit one.
    if (length < (size_t(1) << 31))
        arg_at(arg, 3).set_long(int32_t(length));
    else
        arg_at(arg, 3).set_long64(int64_t(length));
}

void sp_ncdf_dimrename(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_NCDF_DIMRENAME");
    const int32_t ncid = ncid_arg(arg);
    const int32_t dim = ncdf_dim_id_arg(ncid, arg_at(arg, 1), 2);
    const char* name = string_arg(arg_at(arg, 2), 3)->text();
    ncdf_check(nc_rename_dim(ncid, dim, name));
}

void sf_ncdf_dimidsinq(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_DIMIDSINQ");
    const int32_t ncid = ncid_arg(arg);
    // With 1 the library also lists the dimensions of the parent groups.
    const int include = flag(arg, 0) ? 1 : 0;
    ncdf_id_list(*arg.result,
                 [ncid, include](int* n, int* list) { return nc_inq_dimids(ncid, n, list, include); });
}

void sf_ncdf_unlimdimsinq(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_NCDF_UNLIMDIMSINQ");
    const int32_t ncid = ncid_arg(arg);
    int count = 0;
    ncdf_check(nc_inq_unlimdims(ncid, &count, nullptr));
    int32_t* storage = nullptr;
    ncdf_id_list_result(*arg.result, count, &storage);
    // The second call fills the storage that the count from the first one sized; it is skipped
    // when no storage was handed out.
    if (storage) ncdf_check(nc_inq_unlimdims(ncid, &count, storage));
    c_data* count_out = keyword(arg, 0);
    // Two unlimited dimensions give 2, none gives -1 rather than 0. The test keeps the count from
    // overwriting the id list just stored in arg.result.
    if (arg_is_other_variable(count_out, arg.result)) count_out->set_long(count > 0 ? count : -1);
}

}  // namespace tl
