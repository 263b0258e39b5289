// Child processes for SPAWN: started through /bin/sh -c, the user's shell or execvp, their output
// captured in unnamed temporary files or joined to a unit through two pipes. A child inherits
// only descriptors 0 to 2.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

enum e_spawn_capture : int32_t {
    SPAWN_CAPTURE_NONE = 0,
    SPAWN_CAPTURE_STDOUT = 1,  // stdout only; stderr goes where ours does
    SPAWN_CAPTURE_MERGED = 2,  // stdout and stderr into one
    SPAWN_CAPTURE_APART = 3,   // stdout and stderr each their own
};

struct s_spawn_request {
    std::vector<std::string> words;  // empty: the interactive shell
    bool no_shell = false;           // words split at blanks and tabs, run through the search path
    int32_t capture = SPAWN_CAPTURE_NONE;
    bool pipes = false;              // stdin from and stdout/stderr to pipes the caller keeps
};

struct s_spawn_child {
    int pid = -1;
    int out_file = -1;   // capture descriptors, -1 when none
    int err_file = -1;
    int read_pipe = -1;  // our ends of the pipes
    int write_pipe = -1;
};

// Starts the child; false with errno's code in error when it could not be made (nothing is left
// open then).
bool host_spawn(const s_spawn_request& request, s_spawn_child& child, int& error);

// Waits for the child: its exit code, or 128 + n after signal n; the captured texts are read
// and their files closed.
int32_t host_spawn_wait(s_spawn_child& child, std::string& out, std::string& err);

// A child not waited for: kept to be reaped later, its capture files closed.
void host_spawn_detach(s_spawn_child& child);

// Collects every detached child that has ended, without waiting.
void host_reap_children();

}  // namespace tl
