#include "compiler/reserved_words.h"

#include "compiler/parser.tab.h"

#include <cstring>
#include <iterator>
#include <string_view>

namespace tl {

namespace {

struct s_reserved_word {
    std::string_view text;
    int32_t token;
};

// AND, OR, XOR and NOT are the bit operators.
constexpr s_reserved_word reserved_words[] = {
    {"AND", TOK_BIT_AND},       {"BEGIN", TOK_BEGIN},       {"CASE", TOK_CASE},
    {"COMMON", TOK_COMMON},     {"COMPILE_OPT", TOK_COMPILE_OPT}, {"DO", TOK_DO},
    {"ELSE", TOK_ELSE},         {"END", TOK_END},           {"ENDCASE", TOK_ENDCASE},
    {"ENDELSE", TOK_ENDELSE},   {"ENDFOR", TOK_ENDFOR},     {"ENDFOREACH", TOK_ENDFOREACH},
    {"ENDIF", TOK_ENDIF},       {"ENDREP", TOK_ENDREP},     {"ENDSWITCH", TOK_ENDSWITCH},
    {"ENDWHILE", TOK_ENDWHILE}, {"EQ", TOK_EQ},             {"FOR", TOK_FOR},
    {"FOREACH", TOK_FOREACH},   {"FORWARD_FUNCTION", TOK_FORWARD_FUNCTION},
    {"FUNCTION", TOK_FUNCTION}, {"GE", TOK_GE},             {"GOTO", TOK_GOTO},
    {"GT", TOK_GT},             {"IF", TOK_IF},             {"INHERITS", TOK_INHERITS},
    {"LE", TOK_LE},             {"LT", TOK_LT},             {"MOD", TOK_MOD},
    {"NE", TOK_NE},             {"NOT", TOK_BIT_NOT},       {"OF", TOK_OF},
    {"ON_IOERROR", TOK_ON_IOERROR}, {"OR", TOK_BIT_OR},     {"PRO", TOK_PRO},
    {"REPEAT", TOK_REPEAT},     {"SWITCH", TOK_SWITCH},     {"THEN", TOK_THEN},
    {"UNTIL", TOK_UNTIL},       {"WHILE", TOK_WHILE},       {"XOR", TOK_BIT_XOR},
};
static_assert(std::size(reserved_words) == scanner_reserved_word_count);

}  // namespace

int32_t reserved_word_token(const char* upper_text, uint32_t length) {
    if (length < 2 || length > 16) return 0;
    std::string_view word(upper_text, length);
    for (const s_reserved_word& r : reserved_words)
        if (r.text == word) return r.token;
    return 0;
}

const char* reserved_word_text(uint32_t i) {
    return i < scanner_reserved_word_count ? reserved_words[i].text.data() : "";
}

}  // namespace tl
