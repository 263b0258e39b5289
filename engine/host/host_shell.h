// Shell commands typed at the prompt: a command line goes to "/bin/sh -c" unchanged, an empty one
// starts the user's shell ($SHELL, else /bin/sh). The child shares the console; the caller
// flushes its output first.
#pragma once

#include <cstdint>

#include <spawn.h>

namespace tl {

// Runs the command and waits for it; null or empty starts the interactive shell. Returns the
// child's wait status, or -1 when it could not be started.
int32_t host_run_shell(const char* command);

// Spawn attributes giving the child the default handling of SIGINT, SIGQUIT, SIGPIPE and SIGXFSZ (which
// this process catches or ignores); the caller destroys them.
void spawn_attributes_init(posix_spawnattr_t& attr);

}  // namespace tl
