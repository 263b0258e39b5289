/*
 * Drives a heap through the handles it gives out and checks when a cell is freed, kept or queued.
 * A fresh handle holds no reference; putting it in a c_data or another cell adds one, and dropping
 * the last frees the target at once or, for a class with a CLEANUP, queues the object for
 * flush_pending_releases. What counting cannot free, such as cycles, goes to heap_free_core, which
 * spares what the root stack or a registered storage reaches. The fixture's fake services stand in
 * for the CLEANUP lookup and call and record each call as "procedure:slot", so the order of
 * clean-up can be compared. Slots are reused but ids keep rising until a reset, and most checks
 * for stale handles rest on that.
 */
#include "objects/heap_test_util.h"

#include "exec/machine_hooks.h"
#include "ops/op_context.h"
#include "session/error_state.h"

#include <string>
#include <vector>

namespace tl::test {
namespace {

// Builds the string from the returned length, so nothing here depends on a terminator, and the
// copy no longer refers to the heap's text.
std::string display_name(c_heap& heap, uint32_t slot) {
    const s_heap_name n = heap.variable_name(&heap.cell(slot));
    return std::string(n.text, n.length);
}

// Slot 0 is not handed out, so the first handle is slot 1 with id 1. Its count is 0 because the
// maker adds no reference; the first c_data that takes the handle does.
TEST_F(HeapTest, FirstHandleThenReuseWithANewId) {
    const s_heap_handle p = new_pointer();
    EXPECT_EQ(p.slot, 1u);
    EXPECT_EQ(p.id, 1u);
    EXPECT_EQ(heap->cell(1).storage_kind(), uint32_t(STORAGE_PTR_HEAP));
    EXPECT_TRUE(heap->cell(1).is_null());
    EXPECT_EQ(count(p), 0);
    EXPECT_EQ(heap->slot(1).flags, uint32_t(HEAP_COUNTED));

    // The reference comes from set_pointer: the count goes from 0 to 1 here and back to 0 in the
    // undef below.
    c_data v;
    v.set_pointer(p.slot, p.id);
    EXPECT_EQ(count(p), 1);
    heap->cell(p.slot).set_long(5);
    v.undef();  // the last reference frees the target at once
    EXPECT_FALSE(valid(p));
    EXPECT_EQ(heap->cell(1).flags, 0xA00110u);
    EXPECT_EQ(heap->count_pointers(), 0u);

    // The freed slot 1 comes back with id 2. The old handle {1, 1} and the new one {1, 2} differ
    // in the id alone, so a validity check that looked at the slot only would take p for q.
    const s_heap_handle q = new_pointer();
    EXPECT_EQ(q.slot, 1u);
    EXPECT_EQ(q.id, 2u);
    EXPECT_FALSE(valid(p));
    EXPECT_EQ(display_name(*heap, 1), "<PtrHeapVar2>");
    // A stale handle is harmless to copy and release.
    heap->add_ref_pointer(p);
    heap->release_pointer(p);
    // p and q share a slot, so a stale add or release that skipped the id check would show up in
    // q's count.
    EXPECT_EQ(count(q), 0);
    // A stale handle and a null handle raise different errors: {1, 1} no longer matches its slot's
    // id, while {0, 0} refers to nothing at all.
    EXPECT_EQ(raised_code([&] { heap->get_slot(p.slot, p.id, 2); }), E_INVOBJ);
    EXPECT_EQ(raised_code([&] { heap->get_slot(0, 0, 2); }), E_NULLOBJ);
    EXPECT_EQ(&heap->get_slot(q.slot, q.id, 1), &heap->cell(1));
}

// Pointers and objects draw ids from one counter, and the name shows the id: six pointers take 1
// to 6, p7 takes 7, four more take 8 to 11, and the object gets 12.
TEST_F(HeapTest, DisplayNames) {
    c_struct_desc* cls = define("NAMED", {{"A", LONG}});
    std::vector<s_heap_handle> made;
    for (int i = 0; i < 6; ++i) made.push_back(new_pointer());
    const s_heap_handle p7 = new_pointer();
    for (int i = 0; i < 4; ++i) new_pointer();
    const s_heap_handle o12 = new_object_of(cls);
    EXPECT_EQ(p7.id, 7u);
    EXPECT_EQ(o12.id, 12u);
    EXPECT_EQ(display_name(*heap, p7.slot), "<PtrHeapVar7>");
    EXPECT_EQ(display_name(*heap, o12.slot), "<ObjHeapVar12>");
    // A cell that does not lie in the heap has no heap name, which is reported as length 0 and not
    // as an error.
    c_data outside;
    EXPECT_EQ(heap->variable_name(&outside).length, 0u);
    // With the ids zeroed the cells still know whether they are pointers or objects, so the two
    // null names differ.
    heap->zero_ids();
    EXPECT_EQ(display_name(*heap, p7.slot), "<NullPtr>");
    EXPECT_EQ(display_name(*heap, o12.slot), "<NullObj>");
}

TEST_F(HeapTest, AssigningAHandleOverItselfKeepsIt) {
    const s_heap_handle p = new_pointer();
    s_heap_handle place{0, 0};
    heap->assign_pointer(p, place);
    EXPECT_EQ(count(p), 1);
    // The place holds the only reference. Releasing the old handle before adding the new one would
    // take the count from 1 to 0 and free the target in the middle of the assignment.
    heap->assign_pointer(place, place);
    EXPECT_TRUE(valid(p));
    EXPECT_EQ(count(p), 1);
    // Several at once; the old handles are released.
    const s_heap_handle q = new_pointer();
    s_heap_handle from[2] = {q, q};
    // Copying place into the array copies the bits and adds no reference, so p's count is still 1.
    // Overwriting to[0] therefore frees p, and the two stores of q bring its count to 2.
    s_heap_handle to[2] = {place, {0, 0}};
    heap->assign_pointers(2, from, to);
    EXPECT_FALSE(valid(p));
    EXPECT_EQ(count(q), 2);
}

// Each target is held by a variable and by the other cell, so both counts are 2. Dropping the
// variables leaves 1 each, which counting alone can never bring to 0.
TEST_F(HeapTest, PointersToEachOtherSurviveUntilCollected) {
    const s_heap_handle a = new_pointer(), b = new_pointer();
    c_data va, vb;
    va.set_pointer(a.slot, a.id);
    vb.set_pointer(b.slot, b.id);
    heap->cell(a.slot).set_pointer(b.slot, b.id);
    heap->cell(b.slot).set_pointer(a.slot, a.id);
    va.undef();
    vb.undef();
    EXPECT_TRUE(valid(a));
    EXPECT_TRUE(valid(b));
    EXPECT_EQ(count(a), 1);
    // A value on the root stack keeps its targets.
    c_data rooted;
    rooted.set_pointer(a.slot, a.id);
    {
        // The guard keeps the value on the root stack for this block. Only a is rooted directly; b
        // survives because the collector follows the pointer in a's cell.
        c_heap_root guard(*heap, &rooted);
        heap_free_core(*heap, nullptr, HEAP_FREE_BOTH, false);
        EXPECT_TRUE(valid(a));
        EXPECT_TRUE(valid(b));
    }
    EXPECT_EQ(heap->roots.size, 0u);
    // Takes a from 2 references to 1, the one in b's cell, so the release frees nothing and the
    // next collection has to.
    rooted.undef();  // only the cycle holds them now
    EXPECT_TRUE(valid(a));
    heap_free_core(*heap, nullptr, HEAP_FREE_BOTH, false);
    EXPECT_FALSE(valid(a));
    EXPECT_FALSE(valid(b));
    EXPECT_EQ(heap->count_pointers(), 0u);
}

// Every cell holds the only reference to the next, so one undef must free all 200000. Freeing each
// target from inside the release of the one before would nest that many calls and exhaust the
// stack.
TEST_F(HeapTest, LongChainsFreeWithoutDeepNesting) {
    constexpr uint32_t n = 200000;
    std::vector<s_heap_handle> h(n);
    heap->new_pointers(n, h.data());
    for (uint32_t i = 0; i + 1 < n; ++i) heap->cell(h[i].slot).set_pointer(h[i + 1].slot, h[i + 1].id);
    c_data head;
    head.set_pointer(h[0].slot, h[0].id);
    EXPECT_EQ(heap->count_pointers(), n);
    head.undef();
    EXPECT_EQ(heap->count_pointers(), 0u);
    // The free chain hands out the most recently freed slot first.
    const s_heap_handle next = new_pointer();
    // Ids 1 to n went to the chain, so the next is 200001 even though its slot is a reused one.
    EXPECT_EQ(next.id, n + 1);
}

TEST_F(HeapTest, ObjectsWithAndWithoutCleanup) {
    c_struct_desc* plain = define("PLAINOBJ", {{"A", LONG}});
    c_struct_desc* tidy = define("TIDYOBJ", {{"A", LONG}});
    // The fake lookup is keyed by class descriptor: TIDYOBJ gets procedure 77, while PLAINOBJ has
    // no entry and yields 0, which means no CLEANUP.
    fake.cleanup[tidy] = 77;

    const s_heap_handle o1 = new_object_of(plain);
    c_data v1;
    v1.set_objref(o1.slot, o1.id);
    v1.undef();
    EXPECT_FALSE(valid(o1));  // freed inside the release
    EXPECT_TRUE(fake.calls.empty());

    const s_heap_handle o2 = new_object_of(tidy);
    c_data v2;
    v2.set_objref(o2.slot, o2.id);
    v2.undef();
    // The object has to outlive the release because its CLEANUP still needs it as self; the queue
    // entry stands in for the reference that was just dropped.
    EXPECT_TRUE(valid(o2));  // queued, count kept at 1
    EXPECT_EQ(count(o2), 1);
    ASSERT_EQ(heap->queue.size, 1u);
    EXPECT_EQ(heap->queue[0].cleanup, 77u);
    heap->flush_pending_releases();
    EXPECT_FALSE(valid(o2));
    ASSERT_EQ(fake.calls, std::vector<std::string>{"77:" + std::to_string(o2.slot)});
    EXPECT_EQ(fake.counts_during_call[0], 2);  // the self temporary holds one more
    // The self value is on the root stack while the procedure runs, so a collection started from a
    // CLEANUP would not take its own object. It must be off again afterwards, as the next check
    // shows.
    EXPECT_EQ(fake.roots_during_call[0], 1u);
    EXPECT_EQ(heap->roots.size, 0u);
    EXPECT_EQ(heap->queue.size, 0u);
}

// The queue starts as a, b. Cleaning and freeing a drops the last reference to c, which is then
// queued and handled at once, so the order is a, c, b and not a, b, c.
TEST_F(HeapTest, CleanupReleasesRunBeforeTheRestOfTheBatch) {
    c_struct_desc* cls = define("HOLDER", {{"OTHER", OBJREF}});
    fake.cleanup[cls] = 5;
    const s_heap_handle a = new_object_of(cls), b = new_object_of(cls), c = new_object_of(cls);
    store_handle(a, 0, c);  // a holds the only reference to c
    c_data va, vb;
    va.set_objref(a.slot, a.id);
    vb.set_objref(b.slot, b.id);
    va.undef();
    vb.undef();
    ASSERT_EQ(heap->queue.size, 2u);
    heap->flush_pending_releases();
    const std::vector<std::string> order = {"5:" + std::to_string(a.slot), "5:" + std::to_string(c.slot),
                                            "5:" + std::to_string(b.slot)};
    EXPECT_EQ(fake.calls, order);
    EXPECT_EQ(heap->count_objects(), 0u);
}

TEST_F(HeapTest, LongChainsOfCleanedObjectsFreeWithoutDeepNesting) {
    // Each object's freeing, after its CLEANUP, queues the next one of the chain.
    c_struct_desc* cls = define("LINK", {{"NEXT", OBJREF}});
    fake.cleanup[cls] = 6;
    constexpr uint32_t n = 200000;
    std::vector<s_heap_handle> h(n);
    for (uint32_t i = 0; i < n; ++i) h[i] = new_object_of(cls);
    // After this loop each object but the first has a count of 1, held by its predecessor; head
    // then supplies the reference to the first.
    for (uint32_t i = 0; i + 1 < n; ++i) store_handle(h[i], 0, h[i + 1]);
    c_data head;
    head.set_objref(h[0].slot, h[0].id);
    head.undef();
    // One flush has to work through the whole chain, since each entry appears only when the object
    // before it is freed. Handling new entries by nested calls would go 200000 levels deep.
    heap->flush_pending_releases();
    ASSERT_EQ(fake.calls.size(), size_t(n));
    EXPECT_EQ(fake.calls[0], "6:" + std::to_string(h[0].slot));
    EXPECT_EQ(fake.calls[n - 1], "6:" + std::to_string(h[n - 1].slot));
    EXPECT_EQ(heap->count_objects(), 0u);
    EXPECT_EQ(heap->queue.size, 0u);
}

TEST_F(HeapTest, ReleasesDuringCompilationAreLookedUpLater) {
    c_struct_desc* cls = define("LATER", {{"A", LONG}});
    fake.cleanup[cls] = 9;
    const s_heap_handle o = new_object_of(cls);
    c_data v;
    v.set_objref(o.slot, o.id);
    // With the lookup off, the release cannot tell whether the class has a CLEANUP, so it queues
    // the object with procedure 0 instead of freeing it.
    heap->cleanup_lookup = 0;
    v.undef();
    ASSERT_EQ(heap->queue.size, 1u);
    EXPECT_EQ(heap->queue[0].cleanup, 0u);
    // Turned on again before the flush, which then finds procedure 9 for the entry that was queued
    // with 0.
    heap->cleanup_lookup = 1;
    heap->flush_pending_releases();
    EXPECT_EQ(fake.calls, std::vector<std::string>{"9:" + std::to_string(o.slot)});
    EXPECT_FALSE(valid(o));
}

// The queue entry names slot and id. Once the slot is freed and reused the id no longer matches,
// so the entry must be dropped; matching by slot alone would run CLEANUP on the new object.
TEST_F(HeapTest, EntriesOfVanishedObjectsAreDropped) {
    c_struct_desc* cls = define("GONE", {{"A", LONG}});
    fake.cleanup[cls] = 3;
    const s_heap_handle o = new_object_of(cls);
    heap->queue_release(o.slot, o.id, 3);
    heap->free_object_slot(o.slot);
    const s_heap_handle reused = new_object_of(cls);
    EXPECT_EQ(reused.slot, o.slot);
    heap->flush_pending_releases();
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_TRUE(valid(reused));
    // An object whose CLEANUP already ran is not cleaned again.
    heap->call_cleanup(reused.slot, reused.id, 0);
    // The direct call above is the one recorded. This entry finds the object already cleaned, so
    // the count of calls stays at 1 and the object is left in place.
    heap->queue_release(reused.slot, reused.id, 3);
    heap->flush_pending_releases();
    EXPECT_EQ(fake.calls.size(), 1u);
    EXPECT_TRUE(valid(reused));
}

TEST_F(HeapTest, FailingCleanupKeepsItsObject) {
    c_struct_desc* cls = define("FAILS", {{"A", LONG}});
    fake.cleanup[cls] = 4;
    // The fake records a call before it runs this extra work, so a failing CLEANUP still counts as
    // called.
    fake.on_call = [](int32_t, c_data&) { raise_error(E_NOTIMP); };
    const s_heap_handle a = new_object_of(cls), b = new_object_of(cls);
    heap->queue_release(a.slot, a.id, 4);
    heap->queue_release(b.slot, b.id, 4);
    EXPECT_EQ(raised_code([&] { heap->flush_pending_releases(); }), E_NOTIMP);
    EXPECT_TRUE(valid(a));
    // The object counts as cleaned although its CLEANUP failed, so it will not be run a second
    // time.
    EXPECT_TRUE(heap->slot(a.slot).flags & HEAP_CLEANED);
    EXPECT_TRUE(valid(b));  // the rest of the batch is dropped
    EXPECT_FALSE(heap->slot(b.slot).flags & HEAP_CLEANED);
    EXPECT_EQ(heap->queue.size, 0u);
    // The error leaves through the flush, yet the self value must be off the root stack, or the
    // stack would keep pointing at a value that is gone.
    EXPECT_EQ(heap->roots.size, 0u);
    fake.on_call = nullptr;
    // HEAP_GC still reaches the one whose CLEANUP never ran.
    heap_free_core(*heap, nullptr, HEAP_FREE_BOTH, false);
    EXPECT_FALSE(valid(b));
    // The collection passes over a, which is already marked as cleaned, and so it stays although
    // no value refers to it.
    EXPECT_TRUE(valid(a));
}

TEST_F(HeapTest, ReportedCleanupFailureEndsAFlushBetweenStatements) {
    // A failure already reported where the method's call ended has no statement to stop when no
    // run is going on: the flush ends quietly, with the object and the dropped batch as above.
    c_struct_desc* cls = define("REPORTED", {{"A", LONG}});
    fake.cleanup[cls] = 4;
    fake.on_call = [](int32_t, c_data&) { raise_message_error(MESSAGE_NONAME | MESSAGE_NOPRINT); };
    const s_heap_handle a = new_object_of(cls), b = new_object_of(cls);
    heap->queue_release(a.slot, a.id, 4);
    heap->queue_release(b.slot, b.id, 4);
    // 0 means that nothing was raised: unlike E_NOTIMP above, this error ends inside the flush.
    EXPECT_EQ(raised_code([&] { heap->flush_pending_releases(); }), 0);
    EXPECT_TRUE(valid(a));
    EXPECT_TRUE(heap->slot(a.slot).flags & HEAP_CLEANED);
    EXPECT_TRUE(valid(b));
    // Only a's CLEANUP was started; b was dropped from the queue without a call.
    EXPECT_EQ(fake.calls.size(), 1u);
    // The loops of HEAP_GC and OBJ_DESTROY always pass it on.
    EXPECT_EQ(raised_code([&] { heap_free_core(*heap, nullptr, HEAP_FREE_BOTH, false); }), E_MESSAGE);
    // This time b's own CLEANUP ran and failed, and an object whose CLEANUP fails is not freed.
    EXPECT_TRUE(valid(b));
    fake.on_call = nullptr;
}

// Objects are taken in the order a, b, c. The first is cleaned and freed, the second fails and
// ends the loop, and the third is not started, so it carries no cleaned mark and a later
// collection can still take it.
TEST_F(HeapTest, CollectingStopsAtAFailingCleanup) {
    c_struct_desc* cls = define("STOPS", {{"A", LONG}});
    fake.cleanup[cls] = 8;
    const s_heap_handle a = new_object_of(cls), b = new_object_of(cls), c = new_object_of(cls);
    static uint32_t failing = 0;
    // A static's initialiser runs once per process, so the slot is assigned separately to be right
    // on every run of the test.
    failing = b.slot;
    fake.on_call = [](int32_t, c_data& self) {
        if (self.value.handle.slot == failing) raise_error(E_NOTIMP);
    };
    EXPECT_EQ(raised_code([&] { heap_free_core(*heap, nullptr, HEAP_FREE_BOTH, false); }), E_NOTIMP);
    EXPECT_FALSE(valid(a));
    EXPECT_TRUE(valid(b));
    EXPECT_TRUE(heap->slot(b.slot).flags & HEAP_CLEANED);
    EXPECT_TRUE(valid(c));
    EXPECT_FALSE(heap->slot(c.slot).flags & HEAP_CLEANED);
    EXPECT_EQ(heap->roots.size, 0u);
    fake.on_call = nullptr;
    // The second pass cleans and frees c but skips b, whose mark was set by the failed attempt.
    heap_free_core(*heap, nullptr, HEAP_FREE_BOTH, false);
    EXPECT_FALSE(valid(c));
    EXPECT_TRUE(valid(b));
}

TEST_F(HeapTest, CollectingSkipsASlotReusedDuringTheLoop) {
    // The CLEANUP frees an unreachable pointer selected after the object and makes a new pointer
    // in its slot, held by a root: the loop must not free the new one.
    c_struct_desc* cls = define("REUSES", {{"A", LONG}});
    fake.cleanup[cls] = 2;
    const s_heap_handle o = new_object_of(cls);
    const s_heap_handle p = new_pointer();
    static s_heap_handle freed{};
    static c_data* kept = nullptr;
    c_data keeper;
    freed = p;
    kept = &keeper;
    // Pushed while still undefined, so that the pointer stored by the CLEANUP is rooted from the
    // moment it is made.
    heap->push_root(&keeper);
    fake.on_call = [](int32_t, c_data&) {
        global_heap->free_pointer_slot(freed.slot);
        s_heap_handle made{};
        global_heap->new_pointers(1, &made);
        kept->set_pointer(made.slot, made.id);
        global_heap->cell(made.slot).set_long(42);
    };
    // The ids run o 1, p 2, new pointer 3. The loop selected p as slot and id 2, so on reaching
    // that slot it must see id 3 and leave it alone.
    heap_free_core(*heap, nullptr, HEAP_FREE_BOTH, false);
    EXPECT_FALSE(valid(o));
    ASSERT_EQ(keeper.value.handle.slot, p.slot);
    EXPECT_TRUE(valid(keeper.value.handle));
    EXPECT_EQ(heap->cell(p.slot).value.i4, 42);
    fake.on_call = nullptr;
    // The root has to be popped before keeper goes out of scope, since the stack holds its
    // address. The undef after it drops the only reference to the new pointer.
    heap->pop_root();
    keeper.undef();
    kept = nullptr;
}

// Covers the two ways to switch counting off: for the whole heap through auto_release, or for one
// slot. Either is enough to keep the count at 0, so the undef does not free the target.
TEST_F(HeapTest, CountingOnlyWhenAsked) {
    struct s_case {
        bool auto_release;
        bool counted;
    };
    for (const s_case& k : {s_case{false, true}, s_case{true, false}}) {
        heap->auto_release = k.auto_release ? 1 : 0;
        const s_heap_handle p = new_pointer();
        if (!k.counted) heap->disable_refcount_slot(p.slot);
        c_data v;
        v.set_pointer(p.slot, p.id);
        v.undef();
        EXPECT_TRUE(valid(p));
        EXPECT_EQ(count(p), 0);
        // Without counting nothing frees the target by itself, so it is freed explicitly, which
        // also makes the handle stale.
        heap->free_pointer_slot(p.slot);
        EXPECT_FALSE(valid(p));
    }
    heap->auto_release = 1;
}

// The links are top.P to inner_ptr to ptr_target to kept_obj, and top.O to deep_obj. Starting from
// the value, the walk takes top and both pointers but stops at the two objects, whose fate then
// depends on their counts alone.
TEST_F(HeapTest, FreeFromAValueFollowsObjectsOnlyAtTheTop) {
    c_struct_desc* cls = define("BOX", {{"P", POINTER}, {"O", OBJREF}});
    const s_heap_handle top = new_object_of(cls);
    const s_heap_handle inner_ptr = new_pointer();
    const s_heap_handle deep_obj = new_object_of(cls);
    const s_heap_handle ptr_target = new_pointer();
    store_handle(top, 0, inner_ptr);
    store_handle(top, 1, deep_obj);
    // A pointer in the value leads to a pointer; deeper objects are not entered.
    heap->cell(inner_ptr.slot).set_pointer(ptr_target.slot, ptr_target.id);
    const s_heap_handle kept_obj = new_object_of(cls);
    c_data keep;
    keep.set_objref(kept_obj.slot, kept_obj.id);
    heap->cell(ptr_target.slot).set_objref(kept_obj.slot, kept_obj.id);
    c_data value;
    value.set_objref(top.slot, top.id);
    heap_free_core(*heap, &value, HEAP_FREE_BOTH, false);
    EXPECT_FALSE(valid(top));
    EXPECT_FALSE(valid(inner_ptr));
    EXPECT_FALSE(valid(ptr_target));
    EXPECT_TRUE(valid(kept_obj));  // only reached below a pointer
    // It had two references, from keep and from ptr_target's cell. Freeing ptr_target released one
    // of them.
    EXPECT_EQ(count(kept_obj), 1);
    EXPECT_FALSE(valid(deep_obj)); // released when top's cell was cleared: its last reference
    // The handle in value is stale by now, so this releases nothing.
    value.undef();
    keep.undef();
}

TEST_F(HeapTest, FreeKindsAndVerboseListing) {
    c_struct_desc* cls = define("KINDS", {{"A", LONG}});
    static std::vector<std::string>* listed = nullptr;
    std::vector<std::string> names;
    listed = &names;
    // Records the names the collector would print, through a static pointer because the lambda
    // captures nothing.
    heap_services.describe_variable = [](const char* n, c_data&, uint32_t) { listed->push_back(n); };
    const s_heap_handle p = new_pointer();
    const s_heap_handle o = new_object_of(cls);
    heap_free_core(*heap, nullptr, HEAP_FREE_POINTERS, true);
    EXPECT_FALSE(valid(p));
    EXPECT_TRUE(valid(o));
    // The listing names both variables although this call frees pointers only, so the verbose
    // output does not follow the kind being freed.
    EXPECT_EQ(names, (std::vector<std::string>{"<PtrHeapVar1>", "<ObjHeapVar2>"}));
    heap_free_core(*heap, nullptr, HEAP_FREE_OBJECTS, false);
    EXPECT_FALSE(valid(o));
    // The vector ends with this function, so the static must not keep its address.
    listed = nullptr;
}

TEST_F(HeapTest, LookupAndOrder) {
    c_struct_desc* cls = define("ORDER", {{"A", LONG}});
    const s_heap_handle p1 = new_pointer();
    const s_heap_handle o2 = new_object_of(cls);
    const s_heap_handle p3 = new_pointer();
    heap->free_pointer_slot(p1.slot);
    // Ids and slots now run in different orders: o2 is slot 2 with id 2, p3 is slot 3 with id 3,
    // and o4 is slot 1 with id 4.
    const s_heap_handle o4 = new_object_of(cls);  // reuses slot 1
    EXPECT_EQ(o4.slot, 1u);
    EXPECT_EQ(heap->count_objects(), 2u);
    EXPECT_EQ(heap->count_pointers(), 1u);
    EXPECT_EQ(heap->find_object_by_id(4), 1u);
    EXPECT_EQ(heap->find_object_by_id(2), o2.slot);
    // Id 2 exists but belongs to an object, so the pointer lookup misses. A miss gives 0, which
    // cannot be mistaken for a real slot because slot 0 is not handed out.
    EXPECT_EQ(heap->find_pointer_by_id(2), 0u);
    EXPECT_EQ(heap->find_pointer_by_id(3), p3.slot);
    EXPECT_EQ(heap->find_object_by_id(0), 0u);
    std::vector<uint32_t> ids(heap->slot_count());
    heap->object_ids(ids.data());
    // Despite its name the call fills in slot numbers, ordered by id and covering pointers too:
    // ids 2, 3 and 4 give slots 2, 3 and 1 after the entry for slot 0. The buffer therefore needs
    // slot_count elements, here 4.
    EXPECT_EQ(ids, (std::vector<uint32_t>{0, o2.slot, p3.slot, 1}));
    EXPECT_EQ(heap->object_class(o2), cls);
    EXPECT_EQ(heap->object_class(p3), nullptr);
}

TEST_F(HeapTest, SelfValues) {
    c_struct_desc* cls = define("SELF", {{"A", LONG}});
    const s_heap_handle o = new_object_of(cls);
    c_data self, undefined, number, null_ref, array;
    self.set_objref(o.slot, o.id);
    number.set_long(1);
    null_ref.set_objref(0, 0);
    array.make_vector(OBJREF, 1, false);
    // Compared by address: the result is the object's own heap cell and not a copy.
    EXPECT_EQ(&heap->object_of_value(self), &heap->cell(o.slot));
    EXPECT_EQ(raised_code([&] { heap->object_of_value(undefined); }), E_UNDEF);
    EXPECT_EQ(raised_code([&] { heap->object_of_value(number); }), E_SCALAR_TYPE);
    // An array is refused even when its elements are object references and there is just one of
    // them.
    EXPECT_EQ(raised_code([&] { heap->object_of_value(array); }), E_SCALAR_TYPE);
    EXPECT_EQ(raised_code([&] { heap->object_of_value(null_ref); }), E_NULLOBJ);
    self.undef();
    array.undef();
}

// Two ids are left. One is used, a request for two is then refused as a whole, and the last id can
// still be given out. Wrapping would reach 0, the id of null handles, and then ids that old
// handles may still carry.
TEST_F(HeapTest, IdsNeverWrap) {
    heap->next_id = 0xFFFFFFFEu;
    const s_heap_handle last = new_pointer();
    EXPECT_EQ(last.id, 0xFFFFFFFEu);
    s_heap_handle two[2];
    EXPECT_EQ(raised_code([&] { heap->new_pointers(2, two); }), E_INTERN);
    EXPECT_EQ(heap->count_pointers(), 1u);  // nothing made by the refused request
    EXPECT_EQ(new_pointer().id, 0xFFFFFFFFu);
    EXPECT_EQ(raised_code([&] { new_pointer(); }), E_INTERN);
    s_heap_handle h{};
    EXPECT_EQ(raised_code([&] { heap->new_object(h, 1); }), E_INTERN);
    heap->new_object(h, 0);  // a null request needs no id
    EXPECT_EQ(h.id, 0u);
}

TEST_F(HeapTest, ResetStartsAfresh) {
    c_struct_desc* cls = define("RESET", {{"P", POINTER}});
    fake.cleanup[cls] = 8;
    const s_heap_handle o = new_object_of(cls);
    store_handle(o, 0, new_pointer());
    c_data holder;
    holder.set_objref(o.slot, o.id);
    heap->auto_release = 0;
    heap->zero_ids();
    // Released before the reset on purpose: numbering restarts, so the pointer made below gets
    // slot 1 and id 1 again, the very handle that holder had.
    holder.undef();  // stale now: releases nothing
    heap->reset(1);
    EXPECT_TRUE(fake.calls.empty());
    // Slot 0 alone remains after the reset, and no CLEANUP was run for the object that was still
    // alive.
    EXPECT_EQ(heap->slot_count(), 1u);
    EXPECT_EQ(heap->auto_release, 1);
    EXPECT_EQ(heap->cleanup_lookup, 1);
    const s_heap_handle p = new_pointer();
    EXPECT_EQ(p.slot, 1u);
    EXPECT_EQ(p.id, 1u);
}

TEST_F(HeapTest, RegisteredStoragesKeepTheirElements) {
    static std::vector<s_heap_handle> elements;
    elements.clear();
    // The heap learns a storage's elements only through this visitor. The handles in the static
    // vector add no reference, so the visits are all that keeps e1 and e2 alive.
    heap_services.storage_handles = [](int32_t kind, void*, void* context, heap_handle_visitor visit) {
        if (kind == NATIVE_LIST)
            for (s_heap_handle h : elements) visit(context, h);
    };
    const s_heap_handle e1 = new_pointer(), e2 = new_pointer(), loose = new_pointer();
    elements = {e1, e2};
    // Its address serves as the identity of the storage; the fake visitor does not look at what it
    // points to.
    int storage = 0;
    heap->register_list(&storage);
    int other = 0;
    heap->register_list(&other);
    heap->unregister_list(&other);
    // Unregistering must remove the entry with the given address and leave the other one
    // registered.
    ASSERT_EQ(heap->lists.size, 1u);
    heap_free_core(*heap, nullptr, HEAP_FREE_BOTH, false);
    EXPECT_TRUE(valid(e1));
    EXPECT_TRUE(valid(e2));
    EXPECT_FALSE(valid(loose));
    heap->unregister_list(&storage);
    heap_free_core(*heap, nullptr, HEAP_FREE_BOTH, false);
    EXPECT_FALSE(valid(e1));
}

TEST_F(HeapTest, InstalledServices) {
    const s_heap_handle p = new_pointer();
    // The data cell, the executor and the operator drivers reach this heap.
    c_data v;
    v.set_pointer(p.slot, p.id);
    // The count of 1 shows that the cell's own code reached the heap that the fixture installed.
    EXPECT_EQ(count(p), 1);
    EXPECT_TRUE(op_hooks.handle_valid(POINTER, p));
    // Same slot with an id not yet given out: the hook must compare ids as well as slots.
    EXPECT_FALSE(op_hooks.handle_valid(POINTER, {p.slot, p.id + 1}));
    EXPECT_EQ(machine_hooks.object_class(heap.get(), p), nullptr);
    v.undef();
    EXPECT_FALSE(valid(p));
}

}  // namespace
}  // namespace tl::test
