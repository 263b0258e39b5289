#include "objects/timer_class.h"

#include "convert/cell_access.h"
#include "core/cell_hooks.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "core/struct_desc.h"
#include "core/symbol_table.h"
#include "core/type_table.h"
#include "exec/arg_frame.h"
#include "exec/machine.h"
#include "exec/machine_hooks.h"
#include "exec/machine_run.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "objects/heap.h"
#include "session/module_hooks.h"
#include "session/session.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace tl {

using routine_args::follow;
using routine_args::keyword;

const char* const kw_timer_cancel[] = {"all", nullptr};
const char* const kw_timer_set[] = {"repeat", nullptr};

namespace {

constexpr uint32_t TIMER_ACTIVE = 0x1;
constexpr uint32_t TIMER_FINISHED = 0x2;
constexpr double minimum_slice = 0.001;
constexpr double longest_slice = 0.5;

struct s_timer {
    std::deque<c_data> values;  // the id, then the user data
    std::vector<c_data*> value_pointers;
    std::mutex lock;            // the flags and the pending count
    c_data callback;
    c_session* session = nullptr;
    c_machine* machine = nullptr;
    std::thread thread;
    double delay = 0;
    uint32_t flags = 0;
    bool repeat = false;
    int32_t id = 0;
    int32_t procedure = 0;      // resolved on first delivery
    int32_t pending = 0;

    ~s_timer() {
        for (c_data& v : values) v.undef();
        callback.undef();
    }
    bool active() {
        std::lock_guard<std::mutex> hold(lock);
        return (flags & TIMER_ACTIVE) != 0;
    }
    void finish() {
        std::lock_guard<std::mutex> hold(lock);
        flags |= TIMER_FINISHED;
    }
};

// Session-wide block count and the depth of running callbacks (delivery is not re-entrant).
int32_t block_count = 0;
int32_t callbacks_running = 0;

s_timer* timer_at(c_session& s, uint64_t i) { return static_cast<s_timer*>(s.timers.data[i]); }

// The thread: sleeps in slices, posts each firing while the timer is active.
void timer_thread(s_timer* t) {
    for (;;) {
        double remaining = std::max(t->delay, minimum_slice);
        while (remaining > 0) {
            const double slice = std::min(remaining, longest_slice);
            std::this_thread::sleep_for(std::chrono::duration<double>(slice));
            remaining -= slice;
            if (!t->active()) {
                t->finish();
                return;
            }
        }
        {
            std::lock_guard<std::mutex> session_hold(t->session->lock);
            std::lock_guard<std::mutex> hold(t->lock);
            if (!(t->flags & TIMER_ACTIVE)) {
                t->flags |= TIMER_FINISHED;
                return;
            }
            t->session->timer_events.push_back(t);
            ++t->pending;
            __atomic_store_n(&t->machine->timer_pending, 1u, __ATOMIC_RELEASE);
        }
        if (!t->repeat) {
            t->finish();
            return;
        }
    }
}

// Under the session's lock: the timer stops and its queued events go.
void deactivate(c_session& s, s_timer* t) {
    {
        std::lock_guard<std::mutex> hold(t->lock);
        t->flags &= ~TIMER_ACTIVE;
        t->pending = 0;
    }
    uint64_t kept = 0;
    for (uint64_t i = 0; i < s.timer_events.size; ++i)
        if (s.timer_events.data[i] != t) s.timer_events.data[kept++] = s.timer_events.data[i];
    s.timer_events.size = kept;
}

s_timer* find_timer(c_session& s, int32_t id) {
    for (uint64_t i = 0; i < s.timers.size; ++i)
        if (timer_at(s, i)->id == id) return timer_at(s, i);
    return nullptr;
}

bool cancel_timer(c_session& s, int32_t id) {
    std::lock_guard<std::mutex> hold(s.lock);
    s_timer* t = find_timer(s, id);
    if (!t) return false;
    deactivate(s, t);
    return true;
}

void set_values(s_timer& t, c_arg& arg, int32_t first) {
    for (c_data& v : t.values) v.undef();
    t.values.clear();
    t.values.emplace_back();
    t.values.back().set_long(t.id);
    for (int32_t i = first; i < arg.n_args; ++i) {
        t.values.emplace_back();
        c_data& v = follow(arg.args[i]);
        if (v.is_defined()) t.values.back().assign(v);
        else t.values.back().set_null();
    }
    t.value_pointers.clear();
    for (c_data& v : t.values) t.value_pointers.push_back(&v);
}

void run_callback(c_session& s, s_timer& t) {
    c_machine& m = *t.machine;
    ++callbacks_running;
    struct s_restore {
        ~s_restore() { --callbacks_running; }
    } restore;
    const int32_t n = int32_t(t.value_pointers.size());
    if (t.callback.type() == STRING) {
        if (t.procedure <= 0) {
            const c_string<32>* name = t.callback.string_object();
            const std::string text = name ? std::string(name->text(), name->length()) : std::string();
            t.procedure = s.resolve_routine(text.c_str(), routine_kind_procedure, 2, false);
        }
        m.call_procedure(t.procedure, n, t.value_pointers.data());
        return;
    }
    s_heap_handle h{};
    std::memcpy(&h, t.callback.address(), sizeof h);
    if (h.slot == 0 && h.id == 0) raise_error_arg(E_NULLOBJ, 1);
    if (!s.heap || !s.heap->holds_object(h)) raise_error_arg(E_INVOBJ, 1);
    c_data& instance = s.heap->cell(h.slot);
    if (instance.type() != STRUCT || !instance.desc()) raise_error_arg(E_INVOBJ, 1);
    int32_t inherited = 0;
    const int32_t method = m.find_method(int32_t(instance.desc()->id), global_symbols->intern_cstr("HANDLETIMEREVENT"),
                                         routine_kind_procedure, inherited, true);
    if (method <= 0) return;
    m.call_method_procedure(method, t.callback, n, t.value_pointers.data());
}

void after_callback(s_timer& t) {
    std::lock_guard<std::mutex> hold(t.lock);
    --t.pending;
}

void install_timer_hooks() {
    module_hooks.cancel_timers = [](c_session& s) {
        cancel_all_timers(s);
        block_count = 0;
    };
    module_hooks.reap_finished_timers = reap_finished_timers;
    run_hooks.dispatch_timer_events = [](c_session* s) {
        if (s) dispatch_timer_events(*s);
    };
}

c_session& session_of(c_arg& arg) {
    if (!arg.session) raise_error_text(E_INTERN, "no session");
    return *arg.session;
}

void store_level(c_arg& arg) {
    if (arg.n_args < 2 || !arg.args[1]) return;
    c_data* target = &follow(arg.args[1]);
    if (arg_is_variable(target)) target->set_long(block_count);
}

}  // namespace

void dispatch_timer_events(c_session& s) {
    if (block_count != 0 || callbacks_running != 0) return;
    for (;;) {
        s_timer* t = nullptr;
        {
            std::lock_guard<std::mutex> hold(s.lock);
            if (s.timer_events.size == 0) {
                if (s.executor) __atomic_store_n(&s.executor->timer_pending, 0u, __ATOMIC_RELEASE);
                return;
            }
            t = static_cast<s_timer*>(s.timer_events.data[0]);
            std::memmove(s.timer_events.data, s.timer_events.data + 1, (s.timer_events.size - 1) * sizeof(void*));
            --s.timer_events.size;
        }
        run_callback(s, *t);
        after_callback(*t);
    }
}

void reap_finished_timers(c_session& s) {
    uint64_t kept = 0;
    std::vector<s_timer*> done;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        for (uint64_t i = 0; i < s.timers.size; ++i) {
            s_timer* t = timer_at(s, i);
            bool finished;
            {
                std::lock_guard<std::mutex> timer_hold(t->lock);
                finished = (t->flags & TIMER_FINISHED) && t->pending <= 0;
            }
            if (finished) done.push_back(t);
            else s.timers.data[kept++] = t;
        }
        s.timers.size = kept;
    }
    for (s_timer* t : done) {
        if (t->thread.joinable()) t->thread.join();
        delete t;
    }
}

void cancel_all_timers(c_session& s) {
    std::lock_guard<std::mutex> hold(s.lock);
    for (uint64_t i = 0; i < s.timers.size; ++i) {
        s_timer* t = timer_at(s, i);
        std::lock_guard<std::mutex> timer_hold(t->lock);
        t->flags &= ~TIMER_ACTIVE;
        t->pending = 0;
    }
    s.timer_events.size = 0;
}

void sf_timer_set(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_TIMER::SET");
    c_session& s = session_of(arg);
    install_timer_hooks();
    const double delay = to_f8(follow(arg.args[1]), 2);
    c_data& callback = follow(arg.args[2]);
    if (!callback.is_defined()) raise_error_arg(E_UNDEF, 3);
    if (callback.n_elements() != 1) raise_error_arg(E_SCALAR, 3);
    if (callback.type() != STRING && callback.type() != OBJREF) raise_error_arg(E_INVTYPE, 3);
    auto timer = std::make_unique<s_timer>();
    timer->id = int32_t(s.next_timer_id + 1);
    set_values(*timer, arg, 3);
    if (callback.is_array()) take_single_element(callback, timer->callback);
    else timer->callback.assign(callback);
    timer->session = &s;
    timer->machine = &routine_args::machine_of(arg);
    timer->delay = delay;
    timer->repeat = keyword_is_set(keyword(arg, 0));
    timer->flags = TIMER_ACTIVE;
    s_timer* t = timer.get();
    try {
        t->thread = std::thread(timer_thread, t);
    } catch (const std::system_error& e) {
        raise_error_number(E_THREAD, e.code().value());
    }
    s.next_timer_id = uint32_t(t->id);
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.timers.push_back(timer.release());
    }
    arg.result->set_long(t->id);
}

void sf_timer_cancel(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_TIMER::CANCEL");
    c_session& s = session_of(arg);
    if (keyword_is_set(keyword(arg, 0))) {
        cancel_all_timers(s);
        arg.result->set_long(1);
        return;
    }
    int32_t id = 0;
    if (arg.n_args > 1 && arg.args[1] && follow(arg.args[1]).is_defined()) id = to_i4_strict(follow(arg.args[1]), 2);
    arg.result->set_long(id > 0 && cancel_timer(s, id) ? 1 : 0);
}

void sf_timer_fire(c_arg& arg) {
    c_routine_name_scope scope(arg, "SF_TIMER::FIRE");
    c_session& s = session_of(arg);
    const int32_t id = to_i4_strict(follow(arg.args[1]), 2);
    s_timer* t = nullptr;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        t = find_timer(s, id);
        if (t) deactivate(s, t);
    }
    if (!t) {
        arg.result->set_long(0);
        return;
    }
    set_values(*t, arg, 2);
    run_callback(s, *t);
    arg.result->set_long(1);
}

void sp_timer_block(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_TIMER::BLOCK");
    ++block_count;
    store_level(arg);
}

void sp_timer_unblock(c_arg& arg) {
    c_routine_name_scope scope(arg, "SP_TIMER::UNBLOCK");
    if (block_count > 0) --block_count;
    store_level(arg);
}

}  // namespace tl
