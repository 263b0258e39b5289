#include "exec/execution_routines.h"

#include "compiler/code_unit.h"
#include "compiler/instr_desc.h"
#include "convert/cell_access.h"
#include "core/data_cell.h"
#include "core/error.h"
#include "exec/arg_frame.h"
#include "exec/call_instructions.h"
#include "exec/execute_text.h"
#include "exec/lambda_compile.h"
#include "exec/machine.h"
#include "exec/routine_args.h"
#include "exec/routine_name_scope.h"
#include "ops/driver_helpers.h"

#include <string>

namespace tl {

namespace {

using routine_args::machine_of;

// The result cell as the calling instruction names it now: running code may have given the
// calling unit's scope new cells, which moves the cells of a routine (temporaries included).
c_data* current_result(c_machine& m, c_arg& arg) {
    const code_unit* call = arg.caller;
    if (!call) return arg.result;
    const uint32_t op = call->opcode();
    if (op != OP_SYSFUNC && op != OP_SYSFUNC_FAST && op != OP_SYSFUNC_BOUND) return arg.result;
    const code_unit& operand = call[call->length() - 1];
    c_data* cell = m.unit && m.unit->activations > 1 ? segment_value(m.segment_table, operand.operand()) : operand.cell();
    if (!cell) return arg.result;
    return cell->is_ref() ? follow_reference(cell) : cell;
}

void lambda_call(c_arg& arg, const char* routine_name, bool strict, int32_t kind) {
    c_machine& m = machine_of(arg);
    const c_routine_name_scope name(&m, routine_name);
    const c_string<32>* text = strict ? string_arg_strict(*arg.args[0], 1) : string_arg(*arg.args[0], 1);
    const std::string source(text->text(), text->length());
    const s_lambda_routine routine = lambda_routine(m, source, kind);
    current_result(m, arg)->set_string_cstr(routine.name);
    if (!routine.usable) raise_lambda_failed();
}

}  // namespace

void sf_execute(c_arg& arg) {
    c_machine& m = machine_of(arg);
    const c_routine_name_scope name(&m, "SF_EXECUTE");
    const c_string<32>* given = string_arg_strict(*arg.args[0], 1);
    const std::string text(given->text(), given->length());
    uint32_t flags = 0;
    bool quiet_execution = false;
    if (arg.n_args >= 2) flags = uint32_t(to_i4_strict(*arg.args[1], 2)) & 0xffu;
    if (arg.n_args >= 3) quiet_execution = to_i4_strict(*arg.args[2], 2) != 0;
    // The text's own calls reuse the argument buffers, and its new variables may move the
    // caller's cells: nothing of this call may be touched through the frame afterwards.
    release_call_temporaries(m, uint32_t(arg.n_args), uint32_t(arg.n_keywords));
    const int32_t ran = execute_text(m, text, (flags & 1u) != 0, quiet_execution, (flags & 2u) != 0);
    current_result(m, arg)->set_int(ran == 1 ? 1 : 0);
}

void sf_lambda(c_arg& arg) { lambda_call(arg, "SF_LAMBDA", false, routine_kind_function); }

void sf_lambdap(c_arg& arg) { lambda_call(arg, "SF_LAMBDAP", true, routine_kind_procedure); }

}  // namespace tl
