// The TIMER class's static methods: SET starts a timer whose own thread sleeps and posts its
// firings to the session's queue; the callbacks run on the main thread when the executor
// delivers the queue at statement starts. CANCEL, FIRE, BLOCK and UNBLOCK act on the timers
// and the queue.
#pragma once

namespace tl {

class c_arg;
class c_session;

extern const char* const kw_timer_cancel[];
extern const char* const kw_timer_set[];

void sf_timer_set(c_arg& arg);
void sf_timer_cancel(c_arg& arg);
void sf_timer_fire(c_arg& arg);
void sp_timer_block(c_arg& arg);
void sp_timer_unblock(c_arg& arg);

// Main-thread entry points: delivery of queued events, reaping of finished timers (their threads
// joined), and the cancellation of every timer.
void dispatch_timer_events(c_session& session);
void reap_finished_timers(c_session& session);
void cancel_all_timers(c_session& session);

}  // namespace tl
