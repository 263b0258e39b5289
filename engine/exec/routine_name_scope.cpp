#include "exec/routine_name_scope.h"

#include "exec/arg_frame.h"
#include "exec/machine.h"

#include <exception>

namespace tl {

c_routine_name_scope::c_routine_name_scope(c_machine* machine, const char* name)
    : machine_(machine), previous_arguments_(running_error_arguments) {
    running_error_arguments = nullptr;
    if (!machine_) return;
    previous_ = machine_->routine_name;
    machine_->routine_name = name;
    uncaught_ = std::uncaught_exceptions();
}

c_routine_name_scope::c_routine_name_scope(const char* name) : c_routine_name_scope(global_machine, name) {}

// Every built-in's first step: kept to the stores it needs.
c_routine_name_scope::c_routine_name_scope(const c_arg& arg, const char* name)
    : machine_(arg.machine), previous_arguments_(running_error_arguments) {
    running_error_arguments = &arg;
    if (!machine_) return;
    previous_ = machine_->routine_name;
    machine_->routine_name = name;
    uncaught_ = std::uncaught_exceptions();
}

c_routine_name_scope::~c_routine_name_scope() {
    running_error_arguments = previous_arguments_;
    if (machine_ && std::uncaught_exceptions() == uncaught_) machine_->routine_name = previous_;
}

}  // namespace tl
