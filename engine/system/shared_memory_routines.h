// Shared-memory segments (SHMMAP, SHMVAR, SHMUNMAP, SHMDEBUG) and named binary semaphores
// (SEM_CREATE, SEM_LOCK, SEM_RELEASE, SEM_DELETE): the session's tables of them and the checks of
// their arguments; the system objects themselves are the host layer's.
#pragma once

namespace tl {

class c_arg;

extern const char* const kw_shmmap[];
extern const char* const kw_shmvar[];
extern const char* const kw_sem_create[];

void sp_shmmap(c_arg& arg);
void sf_shmvar(c_arg& arg);
void sp_shmunmap(c_arg& arg);
void sf_shmdebug(c_arg& arg);
void sf_sem_create(c_arg& arg);
void sf_sem_lock(c_arg& arg);
void sp_sem_release(c_arg& arg);
void sp_sem_delete(c_arg& arg);

}  // namespace tl
