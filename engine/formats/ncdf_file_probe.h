// The check a file passes before NCDF_OPEN's library open: the netCDF library (and the HDF5
// library under a netCDF-4 file) trusts what it reads and can crash or loop forever on a damaged
// file, so a child process first opens the file and walks everything the inquiry routines read
// (groups, dimensions, variables with their dimension scales, attributes with their values, and
// the close that frees them). A file whose walk crashes or does not finish is refused.
#pragma once

namespace tl {

// NCDF_OPEN's open of `path` with the library's mode flags: the check (unless the file is no
// regular file, is held open by this session, or has a verdict kept for it), then the library's
// open and, when it succeeds, the same walk here. A refused file raises error 94 naming the file
// as given; otherwise the library's status of the open is returned. A verdict is kept per file
// (path, device, inode, size and time of change) while the file stays the same.
int ncdf_open_checked(const char* path, int mode, int* ncid);

}  // namespace tl
