// Scanner, parser and code generation: any text compiles or fails with an error, as a routine
// file and as a command line.
#include "compiler/compiler.h"
#include "compiler/input_source.h"
#include "core/error.h"
#include "fuzz_setup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tl;
    fuzz::engine_basics();
    const char* text = reinterpret_cast<const char*>(data);
    for (int32_t file_mode = 0; file_mode < 2; ++file_mode) {
        c_compiler cc;
        cc.reset();
        cc.main_ended = 0;
        cc.push_input(new c_input_string(text, size), file_mode);
        try {
            cc.run_parser(file_mode ? TOKEN_MODULE : TOKEN_COMMAND);
        } catch (const c_error&) {
            // a report, as the driver would show it
        } catch (c_compiler::e_target) {
        }
        while (cc.current_input()) cc.pop_input();
    }
    return 0;
}
