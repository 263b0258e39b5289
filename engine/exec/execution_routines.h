// Built-in routines of execution control that turn text into code: EXECUTE, LAMBDA and LAMBDAP.
// Each checks its arguments and hands the work to the executor (execute_text, make_lambda).
#pragma once

namespace tl {

class c_arg;

void sf_execute(c_arg& arg);
void sf_lambda(c_arg& arg);
void sf_lambdap(c_arg& arg);

}  // namespace tl
