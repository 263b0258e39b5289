/*
 * Exercises named semaphores and shared memory through pairs of records that open the same system
 * object inside one process. A record remembers whether it created the object and whether closing
 * or freeing it should also remove the name, so the order in which records are released matters to
 * the checks. Names carry the process id, and failed mappings are compared as "code text" strings
 * from caught_text.
 */
#include "host/host_ipc.h"

#include "core/dims.h"
#include "core/error.h"
#include "session/scratch_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tl {
namespace {

using test::c_scratch_dir;

// System-wide names outlive a scratch directory, so the process id keeps test runs at the same
// time from opening each other's objects.
std::string unique_name(const char* what) { return std::string("tl_ss1_") + what + "_" + std::to_string(getpid()); }

// Joins code and text, as in "60 mmap failed", so one comparison checks both; no throw gives an
// empty string.
std::string caught_text(const std::function<void()>& f) {
    try {
        f();
    } catch (const c_error& e) {
        return std::to_string(e.code) + " " + e.text;
    }
    return "";
}

TEST(HostSemaphore, LockOnceAcrossRecords) {
    const std::string name = unique_name("sem");
    s_semaphore a{}, b{};
    // With -1 the destroy flag follows from who created the semaphore: a made it and gets 1, b
    // finds it there and gets 0.
    sem_create(a, name.c_str(), -1);
    ASSERT_NE(a.handle, nullptr);
    EXPECT_EQ(a.created, 1);
    EXPECT_EQ(a.destroy, 1);
    EXPECT_STREQ(a.name.text(), name.c_str());

    sem_create(b, name.c_str(), -1);  // exists already: not marked for destruction
    ASSERT_NE(b.handle, nullptr);
    EXPECT_EQ(b.created, 0);
    EXPECT_EQ(b.destroy, 0);

    EXPECT_TRUE(sem_lock(a));
    EXPECT_TRUE(sem_lock(a));  // held already: taken once
    // Both records share one system semaphore. Since the second lock through a took nothing more,
    // the single release below is enough to let b in.
    EXPECT_FALSE(sem_lock(b));
    sem_release(a);
    EXPECT_TRUE(sem_lock(b));
    EXPECT_FALSE(sem_lock(a));
    sem_close(b);  // releases what it holds
    EXPECT_TRUE(sem_lock(a));
    sem_close(a);

    // The creator removed it.
    const std::string os = "/" + name;
    EXPECT_EQ(sem_open(os.c_str(), 0), SEM_FAILED);
}

TEST(HostSemaphore, DestroyWishAndBadNames) {
    const std::string name = unique_name("keep");
    s_semaphore a{};
    // An explicit 0 overrides the default for a creator: the name must survive sem_close.
    sem_create(a, name.c_str(), 0);
    ASSERT_NE(a.handle, nullptr);
    EXPECT_EQ(a.destroy, 0);
    sem_close(a);
    const std::string os = "/" + name;
    sem_t* still = sem_open(os.c_str(), 0);
    ASSERT_NE(still, SEM_FAILED);
    ::sem_close(still);
    // Nothing else removes the kept semaphore, so the test unlinks it itself.
    sem_unlink(os.c_str());

    // Names that are empty, hold a slash or are ".." give a null handle without a throw, and
    // locking and closing such a record must still work.
    for (const char* bad : {"", "a/b", "..", "../x"}) {
        s_semaphore r{};
        sem_create(r, bad, 1);
        EXPECT_EQ(r.handle, nullptr) << bad;
        EXPECT_FALSE(sem_lock(r));
        sem_close(r);
    }
}

TEST(HostSharedMemory, SystemSegment) {
    const std::string os = unique_name("shm");
    c_dims d;
    d.set_1d(10);
    s_shm_segment a{}, b{};
    shm_create(a, "SEG", os.c_str(), FLOAT, 0, &d);
    ASSERT_EQ(a.mapped, 1);
    EXPECT_EQ(a.created, 1);
    // Ten FLOAT elements of 4 bytes each.
    EXPECT_EQ(a.size, 40);
    EXPECT_EQ(a.kind, SHM_POSIX);
    static_cast<float*>(shm_data(a))[9] = 2.5f;

    shm_create(b, "SEG2", os.c_str(), FLOAT, 0, &d);  // the same system segment
    EXPECT_EQ(b.created, 0);
    // The value written through a is read through b, which shows that both map the same memory.
    EXPECT_EQ(static_cast<float*>(shm_data(b))[9], 2.5f);
    EXPECT_EQ(std::string(shm_describe(a).view()),
              "FLOAT      = <Posix(), Offset(0), DestroyOnUnmap, Refcnt(0)> Array[10]");
    b.destroy_on_unmap = 0;
    b.ref_count = 3;
    EXPECT_EQ(std::string(shm_describe(b).view()),
              "FLOAT      = <Posix(), Offset(0), NoDestroyOnUnmap, Refcnt(3)> Array[10]");

    // A larger view of the existing segment would fault: refused.
    c_dims big;
    big.set_1d(1000);
    EXPECT_EQ(caught_text([&] { shm_create(b, "SEG3", os.c_str(), FLOAT, 0, &big); }), "60 mmap failed");
    // The record held a good mapping before the refused call; afterwards it must not claim one.
    EXPECT_EQ(b.mapped, 0);

    std::vector<std::string> warnings;
    // The hook is a plain function pointer, so its lambda cannot capture and reaches the vector
    // through this static.
    static std::vector<std::string>* sink;
    sink = &warnings;
    set_shm_warning_hook([](const char* t) { sink->push_back(t); });
    set_shm_debug(true);
    shm_segment_free(a);
    set_shm_debug(false);
    set_shm_warning_hook(nullptr);
    EXPECT_EQ(warnings, std::vector<std::string>{"Shared memory segment destroyed: SEG"});
    const std::string full = "/" + os;
    EXPECT_LT(shm_open(full.c_str(), O_RDONLY, 0600), 0);  // unlinked by its creator
    shm_segment_free(b);

    EXPECT_EQ(caught_text([&] { shm_create(b, "X", "a/b", FLOAT, 0, &d); }), "60 mmap failed");
    // A STRING element type is refused, with the same text as a bad name.
    EXPECT_EQ(caught_text([&] { shm_create(b, "X", os.c_str(), STRING, 0, &d); }), "60 mmap failed");

    s_shm_segment flag{};
    // Null dimensions describe a scalar: one byte, and no "Array[...]" at the end of the
    // description. The name is free again because freeing a unlinked it.
    shm_create(flag, "B", os.c_str(), BYTE, c_data::SUBKIND_BOOLEAN, nullptr);
    EXPECT_EQ(flag.size, 1);
    EXPECT_EQ(std::string(shm_describe(flag).view()), "BOOLEAN    = <Posix(), Offset(0), DestroyOnUnmap, Refcnt(0)> ");
    shm_segment_free(flag);
}

TEST(HostSharedMemory, FileSegmentWritesThrough) {
    c_scratch_dir scratch;
    const std::string file = scratch.at("data.bin");
    scratch.write_file("data.bin", std::string(80000, '\0'));
    c_dims d;
    d.set_1d(100);
    s_shm_segment s{};
    // mmap wants an offset on a page boundary, so the mapping starts at the page holding byte
    // 70000 and view_offset is the distance into it. With 4096-byte pages, 17 pages make 69632,
    // leaving 368, and the mapped size is 100 + 368 = 468.
    shm_map_file(s, "F", file.c_str(), "", 70000, BYTE, 0, &d);
    const int64_t page = sysconf(_SC_PAGESIZE);
    EXPECT_EQ(s.offset, 70000);
    EXPECT_EQ(s.view_offset, 70000 % page);
    if (page == 4096) {
        EXPECT_EQ(s.view_offset, 368);
    }
    EXPECT_EQ(s.size, 100 + s.view_offset);
    EXPECT_EQ(s.kind, SHM_FILE);
    // shm_data points at the requested byte, past view_offset, so index 0 lands on file byte
    // 70000.
    static_cast<unsigned char*>(shm_data(s))[0] = 0xAB;
    static_cast<unsigned char*>(shm_data(s))[99] = 0xCD;
    EXPECT_EQ(std::string(shm_describe(s).view()).substr(0, 20), "BYTE       = <File(/");
    shm_segment_free(s);
    const std::string back = test::read_file(file);
    EXPECT_EQ(static_cast<unsigned char>(back[70000]), 0xAB);
    EXPECT_EQ(static_cast<unsigned char>(back[70099]), 0xCD);
    EXPECT_EQ(back.size(), 80000u);

    scratch.write_file("small.bin", std::string(100, 'a'));
    const std::string small = scratch.at("small.bin");
    c_dims d25;
    d25.set_1d(25);
    // 25 LONG elements need 100 bytes. From offset 4 they would end at 104, past the 100-byte
    // file; from offset 0 they fit exactly.
    EXPECT_EQ(caught_text([&] { shm_map_file(s, "S", small.c_str(), "", 4, LONG, 0, &d25); }),
              "60 mmap size too big");
    EXPECT_EQ(s.mapped, 0);
    shm_map_file(s, "S", small.c_str(), "", 0, LONG, 0, &d25);
    EXPECT_EQ(s.mapped, 1);
    EXPECT_EQ(s.view_offset, 0);
    shm_segment_free(s);
    // A missing file gives the same error as one that is too small.
    EXPECT_EQ(caught_text([&] { shm_map_file(s, "S", scratch.at("none").c_str(), "", 0, LONG, 0, &d25); }),
              "60 mmap size too big");
    EXPECT_EQ(caught_text([&] { shm_map_file(s, "S", small.c_str(), "", -4, BYTE, 0, &d25); }), "60 mmap failed");
    EXPECT_EQ(caught_text([&] { shm_map_file(s, "S", "", "", 0, BYTE, 0, &d25); }), "39 ");
    EXPECT_TRUE(s.name.empty());  // the half-built record was released
}

}  // namespace
}  // namespace tl
