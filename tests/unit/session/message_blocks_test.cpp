/*
 * Checks the registry that ties message codes to blocks, names and formats. define_msgblk gives a
 * new block the next run of codes, and message_lookup answers from a code or a name. The fixture
 * fills the registry with the core block first, which takes codes 0 to 196, so user blocks there
 * begin at 197. The lookup helper turns an answer into text, so that one table can mix strings and
 * codes. Failures are judged by the c_error thrown and by a registry that stays as it was.
 */
#include "session/message_blocks.h"

#include "core/data_cell.h"
#include "core/error.h"
#include "core/out_dest.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace tl {
namespace {

// SetUp has already given codes 0 to 196 to the core block, so a test whose own block must start
// at code 0 needs a registry of its own and a plain TEST.
struct MessageBlocks : ::testing::Test {
    c_msg_registry registry;
    void SetUp() override { define_core_msgblk(registry); }
    void TearDown() override { registry.clear(); }

    // The count passed on comes from names alone, so formats must hold at least as many entries.
    void define(const char* name, const char* prefix, const std::vector<const char*>& names,
                const std::vector<const char*>& formats, bool ignore_duplicate = false) {
        define_msgblk(registry, name, prefix, uint32_t(names.size()), names.data(), formats.data(), ignore_duplicate);
    }
};

using lookup_key = std::variant<int32_t, const char*>;

// The alternative held by the key picks the cell's type, and with it whether the lookup goes by
// code or by name. A literal 0 in a table still becomes an int32_t, not a null pointer.
void set_key(c_data& cell, const lookup_key& key) {
    if (std::holds_alternative<int32_t>(key)) cell.set_long(std::get<int32_t>(key));
    else cell.set_string_cstr(std::get<const char*>(key));
}

// The STRING or LONG answer of a lookup, as text.
std::string lookup(const c_msg_registry& registry, int32_t kind, const lookup_key& key) {
    c_data arg, result;
    set_key(arg, key);
    // Holds a copy of the characters, so it outlives the release of the result cell.
    std::string out;
    try {
        message_lookup(registry, kind, arg, result);
        if (result.type() == STRING) out = std::string(result.string_object()->text(), result.string_object()->length());
        else if (result.type() == LONG) out = "LONG " + std::to_string(result.value.i4);
        else out = "type " + std::to_string(result.type());
    } catch (...) {
        // The failure tests leave through here: both cells are released by hand before the error
        // goes on to the caller, as on the normal path.
        arg.release();
        result.release();
        throw;
    }
    arg.release();
    result.release();
    return out;
}

TEST_F(MessageBlocks, CoreBlockComesFromTheErrorTable) {
    // core() is null in a registry without the block, so the test must stop here before it is
    // dereferenced.
    ASSERT_EQ(registry.message_blocks.size, 1u);
    const s_msg_block& core = *registry.core();
    EXPECT_STREQ(core.name.text(), "VUV_MBLK_CORE");
    EXPECT_STREQ(core.prefix.text(), "VUV_M_");
    EXPECT_EQ(core.first_code, 0);
    EXPECT_EQ(core.last_code, 196);
    // Both ends of a block's range belong to it: 0 to 196 is 197 entries, and the next block
    // starts at 197.
    EXPECT_EQ(registry.next_msg_code, 197);

    // In the last row the prefix VUV_M_ is six characters long, so ABCDEF is passed over and UNDEF
    // is what gets compared, giving 176.
    const struct {
        int32_t kind;
        lookup_key key;
        const char* expected;
    } cases[] = {
        {MSG_LOOKUP_FORMAT, 0, ""},
        {MSG_LOOKUP_FORMAT, 176, "undefined variable: %s"},
        {MSG_LOOKUP_FORMAT, 142, "out of memory: allocating %d bytes failed"},
        {MSG_LOOKUP_FORMAT, 196, "write error, lun: %d"},
        {MSG_LOOKUP_FORMAT, 43, "%s %s %d"},                  // E_ERROR "%s %d %n"
        {MSG_LOOKUP_FORMAT, 6, "too few arguments: %m"},      // other pairs stay
        {MSG_LOOKUP_NAME, 196, "VUV_M_WRITE"},                // IO_ dropped
        {MSG_LOOKUP_NAME, 176, "VUV_M_UNDEF"},                // E_ dropped
        {MSG_LOOKUP_NAME, 0, "VUV_M_SUCCESS"},
        {MSG_LOOKUP_BLOCK, 5, "VUV_MBLK_CORE"},
        {MSG_LOOKUP_FORMAT, "VUV_M_UNDEF", "undefined variable: %s"},
        {MSG_LOOKUP_CODE, "VUV_M_UNDEF", "LONG 176"},
        {MSG_LOOKUP_CODE, "VUV_M_USER_ERR", "LONG 180"},
        {MSG_LOOKUP_CODE, "VUV_M_WRITE", "LONG 196"},
        // The prefix's characters are skipped, not compared.
        {MSG_LOOKUP_CODE, "ABCDEFUNDEF", "LONG 176"},
    };
    for (const auto& c : cases) EXPECT_EQ(lookup(registry, c.kind, c.key), c.expected) << c.kind;
}

TEST_F(MessageBlocks, LookupFailures) {
    // A format can be asked for by code or by name. Block and name lookups take only a code and
    // answer a string with E_NUM; a code lookup takes only a name and answers a number with
    // E_STRING.
    const struct {
        int32_t kind;
        lookup_key key;
        int32_t code;
        int64_t number;
        const char* text;
    } cases[] = {
        {MSG_LOOKUP_FORMAT, 197, E_NOMSGCODE, 197, ""},
        {MSG_LOOKUP_FORMAT, -176, E_NOMSGCODE, -176, ""},
        {MSG_LOOKUP_BLOCK, 1000, E_NOMSGCODE, 1000, ""},
        {MSG_LOOKUP_NAME, 197, E_NOMSGCODE, 197, ""},
        {MSG_LOOKUP_CODE, "VUV_M_NOPE", E_NOMSGNAME, 0, "VUV_M_NOPE"},
        {MSG_LOOKUP_FORMAT, "vuv_m_undef", E_NOMSGNAME, 0, "vuv_m_undef"},  // names compare exactly
        {MSG_LOOKUP_CODE, "VUV", E_NOMSGNAME, 0, "VUV"},                    // shorter than the prefix
        {MSG_LOOKUP_BLOCK, "VUV_M_UNDEF", E_NUM, 0, ""},
        {MSG_LOOKUP_NAME, "VUV_M_UNDEF", E_NUM, 0, ""},
        {MSG_LOOKUP_CODE, 176, E_STRING, 0, ""},
    };
    for (const auto& c : cases) {
        try {
            lookup(registry, c.kind, c.key);
            ADD_FAILURE() << c.code;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, c.code);
            // The number is compared only for an unknown code and the text only for an unknown
            // name; in the other rows these columns are fillers.
            if (c.code == E_NOMSGCODE) {
                EXPECT_EQ(e.number, c.number);
            }
            if (c.code == E_NOMSGNAME) {
                EXPECT_STREQ(e.text, c.text);
            }
        }
    }
    // A failed lookup leaves the result undefined.
    c_data arg, result;
    // A value set beforehand shows that the failing call itself clears the result, and does not
    // merely leave it as it came.
    result.set_long(7);
    arg.set_long(500);
    EXPECT_THROW(message_lookup(registry, MSG_LOOKUP_FORMAT, arg, result), c_error);
    EXPECT_TRUE(result.is_undef());
}

TEST_F(MessageBlocks, UserBlocksTakeTheFollowingCodes) {
    // Three entries take 197 to 199 and the single one of the next block takes 200, which leaves
    // 201 as the next code.
    define("myb", "", {"A", "b", "C"}, {"fa", "fb %d", "fc"});
    define("second", "my_", {"x"}, {"sx"});
    ASSERT_EQ(registry.message_blocks.size, 3u);
    EXPECT_EQ(registry.next_msg_code, 201);
    const struct {
        int32_t kind;
        lookup_key key;
        const char* expected;
    } cases[] = {
        {MSG_LOOKUP_FORMAT, 197, "fa"},
        {MSG_LOOKUP_FORMAT, 198, "fb %d"},  // user formats stay as given
        {MSG_LOOKUP_FORMAT, 199, "fc"},
        {MSG_LOOKUP_BLOCK, 198, "MYB"},
        {MSG_LOOKUP_NAME, 198, "B"},        // entry names upper-cased, no prefix
        {MSG_LOOKUP_NAME, 200, "MY_X"},
        {MSG_LOOKUP_BLOCK, 200, "SECOND"},
        {MSG_LOOKUP_CODE, "C", "LONG 199"},
        {MSG_LOOKUP_CODE, "MY_X", "LONG 200"},
        {MSG_LOOKUP_FORMAT, 176, "undefined variable: %s"},
    };
    for (const auto& c : cases) EXPECT_EQ(lookup(registry, c.kind, c.key), c.expected) << c.kind;

    c_out_buff out;
    list_msg_blocks(registry, out);
    EXPECT_STREQ(out.text(), "VUV_MBLK_CORE: 0 - 196\nMYB: 197 - 199\nSECOND: 200 - 200\n");
}

TEST_F(MessageBlocks, TheLastBlockHoldingANameWins) {
    define("one", "", {"SAME"}, {"first"});
    // The same name now stands for 197 and 198; a search by name must give 198, while both codes
    // stay in use.
    define("two", "", {"SAME"}, {"second"});
    EXPECT_EQ(lookup(registry, MSG_LOOKUP_CODE, "SAME"), "LONG 198");
    EXPECT_EQ(lookup(registry, MSG_LOOKUP_FORMAT, "SAME"), "second");
}

TEST_F(MessageBlocks, DuplicatesAndEmptyNames) {
    define("MYB", "", {"A"}, {"fa"});
    // Any mix of cases is the same block.
    EXPECT_NO_THROW(define("mYb", "", {"Z", "Y"}, {"z", "y"}, true));
    // The ignored definition had two entries, yet the counter is still 198: one code for the first
    // MYB and none for the repeat.
    EXPECT_EQ(registry.message_blocks.size, 2u);
    EXPECT_EQ(registry.next_msg_code, 198);
    try {
        define("myB", "", {"Z"}, {"z"});
        ADD_FAILURE();
    } catch (const c_error& e) {
        EXPECT_EQ(e.code, E_ALREADY);
        // The error carries the name as the caller spelled it, not the upper-cased form the block
        // is kept under.
        EXPECT_STREQ(e.text, "myB");
    }
    // Failures add nothing and keep the counter.
    const std::vector<std::pair<const char*, std::vector<const char*>>> empty_cases = {
        {"", {"A"}},
        {"NEWB", {"A", ""}},
    };
    for (const auto& [name, names] : empty_cases) {
        // In the second case the good entry A comes before the empty one, so the checks below also
        // show that no half-built block is left behind.
        std::vector<const char*> formats(names.size(), "f");
        try {
            define(name, "", names, formats);
            ADD_FAILURE() << name;
        } catch (const c_error& e) {
            EXPECT_EQ(e.code, E_EMPTY);
        }
        EXPECT_EQ(registry.message_blocks.size, 2u);
        EXPECT_EQ(registry.next_msg_code, 198);
    }
}

TEST(MessageBlockRules, CoreRulesFollowTheBlockName) {
    // Any block named like the core block gets its name and format rules.
    c_msg_registry registry;
    // Only an upper-case E_ or IO_ is dropped: e_d keeps its start and becomes E_D.
    const char* names[] = {"E_A", "IO_B", "C", "e_d"};
    // In "%d%n" the %d turns into %s and the %n into %d. Replacing %n first and then every %d
    // would give "%s%s". A doubled percent sign and a lone one at the end stay as they are.
    const char* formats[] = {"%d%n", "%%d", "50%", "%n"};
    define_msgblk(registry, "vuv_mblk_core", "p_", 4, names, formats, false);
    const s_msg_block& b = *registry.core();
    const char* expected_names[] = {"A", "B", "C", "E_D"};
    const char* expected_formats[] = {"%s%d", "%%d", "50%", "%d"};
    ASSERT_EQ(b.count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(b.entry_names.at(i), expected_names[i]);
        EXPECT_STREQ(b.formats.at(i), expected_formats[i]);
    }
    EXPECT_STREQ(b.prefix.text(), "P_");
    // After the two characters of the prefix, B is left, the entry at index 1. With nothing left
    // after the prefix, no entry matches.
    EXPECT_EQ(b.entry_index("P_B", 3), 1);
    EXPECT_EQ(b.entry_index("P_", 2), -1);
    // b refers to a block of this registry, so everything read through it comes before the clear.
    registry.clear();
    EXPECT_EQ(registry.next_msg_code, 0);
    EXPECT_EQ(registry.core(), nullptr);
}

TEST_F(MessageBlocks, ClearingStartsTheCountAgain) {
    define("MYB", "", {"A", "B"}, {"a", "b"});
    registry.clear();
    define_core_msgblk(registry);
    define("MYB", "", {"A", "B"}, {"a", "b"});
    // Index 0 is the core block again. Had the counter gone on from 199, the core block would have
    // taken 199 to 395 and MYB would start at 396.
    EXPECT_EQ(registry.message_blocks.data[1]->first_code, 197);
    EXPECT_EQ(lookup(registry, MSG_LOOKUP_FORMAT, 198), "b");
}

}  // namespace
}  // namespace tl
