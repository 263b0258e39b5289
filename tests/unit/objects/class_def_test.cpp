/*
 * Defines the predefined classes in a fresh registry and checks their layout, their native storage
 * pointers and the treatment of those storages by the heap. Objects carry a pointer to native data
 * in a hidden field or in a named tag; typed setters and getters reach it, and s_native_ref gives
 * a generic view of the hidden kind. The tests replace callbacks in heap_services to stand for the
 * real storages, so the storage pointers are merely addresses of local ints. Values that hold
 * objects are released before the fixture takes the heap down.
 */
#include "objects/heap_test_util.h"
#include "session/predefined_structs.h"

#include <string>
#include <vector>

namespace tl::test {
namespace {

struct ClassDef : HeapTest {
    // The base set-up must come first, since the class definitions go into the registry it
    // prepares.
    void SetUp() override {
        HeapTest::SetUp();
        define_builtin_classes(registry);
    }
    void TearDown() override {
        // These two cells live outside the fixture, so they are emptied while its heap still
        // exists and carry nothing into the next test.
        builtin_classes.container_missing.undef();
        builtin_classes.list_missing.undef();
        HeapTest::TearDown();
    }
    c_struct_desc* cls(const char* n) { return registry.at(class_index_by_name(n)); }
    // An object of a predefined class held by `self`.
    s_heap_handle make(const char* n, c_data& self) {
        // A handle is a slot and an id together; the reference stores both, so a slot number alone
        // does not identify the object.
        const s_heap_handle h = new_object_of(cls(n));
        self.set_objref(h.slot, h.id);
        return h;
    }
};

struct s_super {
    const char* name;
    // 1 for a superclass the class names itself, 0 for one reached through another superclass.
    int32_t direct;
    // Byte position at which the fields of the superclass begin inside an object of the class.
    int64_t offset;
};
struct s_class_case {
    const char* name;
    std::vector<std::string> fields;
    std::vector<s_super> supers;
    int32_t native_kind;
    // Offset of the native part; it is compared only when native_kind is not zero.
    int64_t hidden;
    bool system, listed, object_class;
};

TEST_F(ClassDef, PredefinedClasses) {
    // LIST shows the layout rule: VUV_OBJECT brings one field of 8 bytes, so VUV_CONTAINER begins
    // at offset 8. For ORDEREDHASH the direct parent HASH is listed before VUV_OBJECT, which it
    // reaches only through HASH.
    const s_class_case cases[] = {
        {"VUV_OBJECT", {"__OBJ__"}, {}, CLASS_NATIVE_NONE, -1, true, false, false},
        {"VUV_CONTAINER", {"__VUV_CONTAINER__"}, {}, CLASS_NATIVE_CONTAINER, 0, true, true, false},
        {"LIST", {"__OBJ__", "__VUV_CONTAINER__"}, {{"VUV_OBJECT", 1, 0}, {"VUV_CONTAINER", 1, 8}}, CLASS_NATIVE_LIST, 0, true, true, true},
        {"HASH", {"__OBJ__", "__HASH__"}, {{"VUV_OBJECT", 1, 0}}, CLASS_NATIVE_HASH, 0, true, true, true},
        {"ORDEREDHASH", {"__OBJ__", "__HASH__"}, {{"HASH", 1, 0}, {"VUV_OBJECT", 0, 0}}, CLASS_NATIVE_ORDEREDHASH, 0, true, true, true},
        {"DICTIONARY", {"__OBJ__", "__HASH__"}, {{"HASH", 1, 0}, {"VUV_OBJECT", 0, 0}}, CLASS_NATIVE_DICTIONARY, 0, true, true, true},
        {"TIMER", {"__OBJ__"}, {}, CLASS_NATIVE_NONE, -1, true, true, false},
        {"VUV_NUMBER", {"__OBJ__"}, {{"VUV_VARIABLE", 1, 0}}, CLASS_NATIVE_NONE, -1, true, true, false},
        {"VUV_SBYTE", {"__OBJ__"}, {{"VUV_INTEGER", 1, 0}, {"VUV_NUMBER", 0, 0}, {"VUV_VARIABLE", 0, 0}}, CLASS_NATIVE_NONE, -1, true, true, false},
        {"VUV_ULONG64", {"__OBJ__"}, {{"VUV_INTEGER", 1, 0}, {"VUV_NUMBER", 0, 0}, {"VUV_VARIABLE", 0, 0}}, CLASS_NATIVE_NONE, -1, true, true, false},
        {"VUV_DCOMPLEX", {"__OBJ__"}, {{"VUV_NUMBER", 1, 0}, {"VUV_VARIABLE", 0, 0}}, CLASS_NATIVE_NONE, -1, true, true, false},
        {"RIVIVUVURORURUZAR", {"REP"}, {}, CLASS_NATIVE_NONE, -1, true, true, false},
        // The XML classes are listed classes but no system definitions.
        {"VUVXMLDOMCDATASECTION", {"__DOM__", "__NODE__", "__CHAR__", "__TEXT__", "__CDAT__"},
         {{"VUVXMLDOMTEXT", 1, 0}, {"VUVXMLDOMCHARACTERDATA", 0, 0}, {"VUVXMLDOMNODE", 0, 0}, {"VUVXMLDOMOBJECT", 0, 0}},
         CLASS_NATIVE_NONE, -1, false, true, false},
    };
    // The lower-case name finds the class defined in upper case, as class lookup ignores case.
    EXPECT_EQ(registry.object_class_index, class_index_by_name("vuv_object"));
    for (const s_class_case& k : cases) {
        SCOPED_TRACE(k.name);
        c_struct_desc* d = cls(k.name);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->n_tags, k.fields.size());
        for (uint32_t t = 0; t < d->n_tags; ++t) {
            EXPECT_EQ(d->tag_name(t), std::string(k.fields[t]));
            // Each field in these classes takes 8 bytes, so tag t starts at 8 t with no gaps.
            EXPECT_EQ(d->tag_view(t).offset, int64_t(8 * t));
            EXPECT_EQ(d->tag_view(t).size(), 8);
        }
        // The list is compared by position, so a change in the order of superclasses fails here
        // even when the set is the same.
        ASSERT_EQ(d->superclasses.size, k.supers.size());
        for (uint64_t i = 0; i < d->superclasses.size; ++i) {
            EXPECT_EQ(d->superclasses[i].index, class_index_by_name(k.supers[i].name));
            EXPECT_EQ(d->superclasses[i].direct, k.supers[i].direct);
            EXPECT_EQ(d->superclasses[i].offset, k.supers[i].offset);
        }
        EXPECT_EQ(d->native_kind, k.native_kind);
        if (k.native_kind) {
            EXPECT_EQ(d->native_data_offset, k.hidden);
        }
        EXPECT_EQ((d->flags & struct_mark_system) != 0, k.system);
        EXPECT_EQ((d->flags & struct_mark_class) != 0, k.listed);
        EXPECT_EQ((d->flags & STRUCT_OBJECT) != 0, k.object_class);
        // In this table only the classes marked STRUCT_OBJECT own an overload cache; for the
        // others the pointer stays null.
        EXPECT_EQ(d->overload_cache != nullptr, k.object_class);
        EXPECT_EQ(d->init_index, -1);
        EXPECT_EQ(d->cleanup_index, -1);
    }
    // The fixed definitions need free names: a second run is refused and changes nothing.
    const int64_t list = class_index_by_name("LIST");
    // The table size is kept as well as an index, so that a refused run which had already appended
    // a definition would show.
    const uint32_t defined = registry.table.size;
    EXPECT_EQ(raised_code([&] { define_builtin_classes(registry); }), E_INTERN);
    EXPECT_EQ(class_index_by_name("LIST"), list);
    EXPECT_EQ(registry.table.size, defined);
    EXPECT_EQ(class_index_by_name("list"), list);
    EXPECT_EQ(class_index_by_name("NO_SUCH_CLASS"), -1);
}

TEST_F(ClassDef, SuperclassOrderIsDepthFirst) {
    c_struct_desc* cc = define("CC", {{"C1", LONG}});
    c_struct_desc* aa = define("AA", {{"A1", LONG}}, {cc->id});
    c_struct_desc* bb = define("BB", {{"B1", LONG}});
    // AA brings in its own parent CC before the second direct parent BB is visited, so the order
    // is AA, CC, BB and not AA, BB, CC.
    c_struct_desc* dd = define("DD", {{"D1", LONG}}, {aa->id, bb->id});
    ASSERT_EQ(dd->superclasses.size, 3u);
    EXPECT_EQ(dd->superclasses[0].index, aa->id);
    EXPECT_EQ(dd->superclasses[1].index, cc->id);
    EXPECT_EQ(dd->superclasses[2].index, bb->id);
    EXPECT_EQ(dd->superclasses[1].direct, 0);
    EXPECT_EQ(dd->superclasses[2].offset, 8);  // after AA's two LONG fields
}

TEST_F(ClassDef, NativeViews) {
    c_data list_self_value, hash_value, plain_value, number;
    const s_heap_handle l = make("LIST", list_self_value);
    make("DICTIONARY", hash_value);
    make("TIMER", plain_value);
    number.set_long(3);

    s_native_ref r;
    r.init(list_self_value);
    EXPECT_EQ(r.kind, 0);  // no storage yet
    EXPECT_EQ(r.class_index, class_index_by_name("LIST"));
    // This is the start of the native part, which a LIST reports even while it is empty. The
    // pointer itself is one word further on, as the raw read below shows.
    EXPECT_EQ(r.offset, 0);
    int storage = 0, table = 0;
    list_set(list_self_value, &storage);
    r.init(list_self_value);
    EXPECT_EQ(r.kind, NATIVE_LIST);
    EXPECT_EQ(r.native, &storage);
    // The storage sits in the hidden field's second word (__VUV_CONTAINER__).
    void* stored = load_native_field(static_cast<uint8_t*>(heap->cell(l.slot).address()) + 8);
    EXPECT_EQ(stored, &storage);
    EXPECT_EQ(list_self(list_self_value, false), &storage);

    hash_set(hash_value, &table);
    // A DICTIONARY reports NATIVE_HASH, so this kind names the sort of storage and not the class,
    // whose native_kind is CLASS_NATIVE_DICTIONARY.
    r.init(hash_value);
    EXPECT_EQ(r.kind, NATIVE_HASH);
    EXPECT_EQ(hash_self(hash_value, false), &table);

    // An object without a native part and a plain number look alike: kind 0 and offset -1. The
    // offset is what separates them from an empty LIST, which has kind 0 too.
    for (c_data* v : {&plain_value, &number}) {
        r.init(*v);
        EXPECT_EQ(r.kind, 0);
        EXPECT_EQ(r.offset, -1);
    }
    list_self_value.undef();
    hash_value.undef();
    plain_value.undef();
}

TEST_F(ClassDef, NativeAccessErrors) {
    c_data list_value, hash_value, number;
    make("LIST", list_value);
    make("HASH", hash_value);
    number.set_long(1);
    // Being static, the flag can be read by a lambda without captures and changed by the test
    // between calls.
    static bool initialized = true;
    heap_services.storage_initialized = [](int32_t, void*) { return initialized; };
    int storage = 0;
    // The flag argument true tolerates a missing storage, so list_self on an empty LIST raises
    // only with false. It does not excuse a wrong class or a scalar. An expected code of 0 means
    // that nothing is raised.
    const struct {
        std::function<void()> call;
        int32_t code;
    } cases[] = {
        {[&] { list_self(list_value, false); }, E_NULLOBJ},
        {[&] { list_self(list_value, true); }, 0},
        {[&] { list_set(hash_value, &storage); }, E_INTERN},
        {[&] { hash_self(list_value, true); }, E_INTERN},
        {[&] { container_get(list_value, true); }, 0},  // LIST inherits VUV_CONTAINER
        {[&] { list_self(number, true); }, E_SCALAR_TYPE},
        {[&] { sax_get(list_value, true); }, E_INTERN},  // LIST is no ZUDAVEZORAR
        {[&] { hash_size_answer(hash_value, number); }, E_NULLOBJ},
    };
    // These calls run while both objects are still empty; storing a pointer earlier would remove
    // the E_NULLOBJ cases.
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(raised_code(cases[i].call), cases[i].code) << i;
    list_set(list_value, &storage);
    // The pointer is now present but the service calls it uninitialized. The strict call then
    // raises E_NOTINIT, while the tolerant one still returns the pointer.
    initialized = false;
    EXPECT_EQ(raised_code([&] { list_self(list_value, false); }), E_NOTINIT);
    EXPECT_EQ(list_self(list_value, true), &storage);
    // Restored before the objects are released, and because a static keeps its value if the test
    // is run again in the same process.
    initialized = true;
    list_value.undef();
    hash_value.undef();
}

// SAX parsers and URL requests live in a named tag of their class, not in a hidden first field.
TEST_F(ClassDef, NativeFieldsInNamedTags) {
    const struct {
        const char* cls;
        const char* tag;
        bool sax;
    } cases[] = {{"ZUDAVEZORAR", "SAXPTR", true}, {"ZIZEZURIV", "CURLPTR", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.cls);
        c_data self;
        const s_heap_handle h = make(k.cls, self);
        const c_struct_desc* d = cls(k.cls);
        ASSERT_NE(d, nullptr);
        // The tag is looked up by name, so the check does not rely on its position in the class.
        const int32_t t = d->tag_index_text(k.tag);
        ASSERT_GE(t, 0);
        int native = 0;
        if (k.sax) {
            // A tag that was never set reads as a null pointer in the tolerant call and as an
            // error in the strict one.
            EXPECT_EQ(sax_get(self, true), nullptr);
            EXPECT_EQ(raised_code([&] { sax_get(self, false); }), E_NULLOBJ);
            sax_set(self, &native);
            EXPECT_EQ(sax_get(self, true), &native);
        } else {
            url_set(self, &native);
        }
        // Reading the object's memory directly proves that the setter wrote into the named tag,
        // independently of any getter.
        const auto* base = static_cast<const uint8_t*>(heap->cell(h.slot).address());
        EXPECT_EQ(load_native_field(base + d->tag_view(uint32_t(t)).offset), &native);
        // No hidden native part: the generic view sees nothing.
        s_native_ref r;
        r.init(self);
        EXPECT_EQ(r.kind, 0);
        self.undef();
    }
}

TEST_F(ClassDef, HashAnswers) {
    c_data h, result;
    make("ORDEREDHASH", h);
    int table = 0;
    hash_set(h, &table);
    // The callback returns this number whatever table it is given, so large counts can be checked
    // without building a hash.
    static int64_t entries = 0;
    heap_services.hash_count = [](void*) { return entries; };
    struct s_case {
        int64_t n;
        int32_t size_type;
        uint8_t is_empty;
        int32_t truth;
    };
    // The answer changes to LONG64 at 2147483647, although that value would still fit a LONG;
    // 2147483646 is the last count answered as LONG.
    for (const s_case& k : {s_case{0, LONG, 1, 0}, s_case{3, LONG, 0, 1}, s_case{2147483646, LONG, 0, 1},
                            s_case{2147483647, LONG64, 0, 1}}) {
        entries = k.n;
        hash_size_answer(h, result);
        // The size comes back as an array of one element and not as a scalar, so its value is read
        // through address() below.
        EXPECT_TRUE(result.is_array());
        EXPECT_EQ(result.n_elements(), 1);
        ASSERT_EQ(result.type(), k.size_type);
        int64_t n = 0;
        // The pointer type must match the type of the result, since a LONG element has only four
        // bytes.
        if (k.size_type == LONG) n = *static_cast<int32_t*>(result.address());
        else n = *static_cast<int64_t*>(result.address());
        EXPECT_EQ(n, k.n);
        // The same result cell is reused for all three answers, each replacing the type and value
        // of the one before.
        hash_not_answer(h, result);
        EXPECT_EQ(result.type(), BYTE);
        EXPECT_EQ(result.value.u1, k.is_empty);
        hash_truth_answer(h, result);
        EXPECT_EQ(result.type(), LONG);
        EXPECT_EQ(result.value.i4, k.truth);
    }
    result.undef();
    h.undef();
}

TEST_F(ClassDef, ResetDestroysNativeParts) {
    static std::vector<std::pair<int32_t, void*>> destroyed;
    // The static list outlives the test body, so entries from an earlier run in the same process
    // are dropped first.
    destroyed.clear();
    heap_services.destroy_storage = [](int32_t kind, void* p) { destroyed.emplace_back(kind, p); };
    c_data l, h, c;
    const s_heap_handle lh = make("LIST", l);
    make("HASH", h);
    make("VUV_CONTAINER", c);
    int s1 = 0, s2 = 0, s3 = 0;
    list_set(l, &s1);
    hash_set(h, &s2);
    container_set(c, &s3);
    EXPECT_EQ(lh.slot, 1u);
    // The ids are cleared before the values are released and the heap is reset. Over all these
    // steps each storage must be handed to destroy_storage exactly once.
    heap->zero_ids();
    l.undef();
    h.undef();
    c.undef();
    heap->reset(1);
    // The order is that of creation: LIST, HASH, then VUV_CONTAINER. A pointer paired with the
    // wrong kind would fail as well.
    const std::vector<std::pair<int32_t, void*>> expected = {
        {NATIVE_LIST, &s1}, {NATIVE_HASH, &s2}, {NATIVE_CONTAINER, &s3}};
    EXPECT_EQ(destroyed, expected);
}

TEST_F(ClassDef, ObjectElementsOfStoragesAreMarked) {
    // A LIST object reachable from a root keeps its element heap variables.
    static std::vector<s_heap_handle> elements;
    // The callback passes each handle to the visitor together with the caller's context, which is
    // how the collector learns of references kept inside native storage.
    heap_services.storage_handles = [](int32_t, void*, void* context, heap_handle_visitor visit) {
        for (s_heap_handle e : elements) visit(context, e);
    };
    c_data l;
    make("LIST", l);
    int storage = 0;
    list_set(l, &storage);
    // No c_data here refers to this heap variable, so it can be reached only through the callback.
    const s_heap_handle e = new_pointer();
    elements = {e};
    {
        // The root keeps the LIST reachable for this block only. The collection must follow it
        // from the list to its storage and on to e, or e would be freed as unreachable.
        c_heap_root keep(*heap, &l);
        heap_free_core(*heap, nullptr, HEAP_FREE_BOTH, false);
        EXPECT_TRUE(valid(e));
    }
    // Emptied before the list is released, so that later calls of the callback do not report a
    // handle from this heap.
    elements.clear();
    l.undef();
}

}  // namespace
}  // namespace tl::test
