// The console's heap after a burst of work on the main loop: the pages of
// what was freed go back, though blocks still in use lie around them.
#include "shell/heap_return.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace orvik::shell {
namespace {

// This process's resident memory, in bytes.
long resident_bytes() {
  long pages = 0, resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return -1;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
  std::fclose(statm);
  return resident * sysconf(_SC_PAGESIZE);
}

TEST(HeapReturn, WhatABurstFreedBetweenBlocksInUseGoesBackOnceItIsDue) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator keeps a heap of its own";
#endif
  GMainContext* context = g_main_context_new();
  {
    HeapReturn heap(context, std::chrono::seconds(0));
    constexpr std::size_t kBlocks = 16384, kBlock = 4000;  // 64 MB in blocks the heap serves, not mmap
    std::vector<std::unique_ptr<char[]>> burst, kept;
    for (std::size_t i = 0; i < kBlocks; ++i) {
      burst.emplace_back(new char[kBlock]);
      std::fill_n(burst.back().get(), kBlock, static_cast<char>(i));
    }
    // one block in 16 still in use, so what is freed lies between blocks in use
    for (std::size_t i = 0; i < kBlocks; i += 16) kept.push_back(std::move(burst[i]));
    burst.clear();
    const long before = resident_bytes();

    heap.after_work();
    heap.after_work();  // the second finds the first due and adds nothing
    g_main_context_iteration(context, TRUE);
    const long after = resident_bytes();
    EXPECT_LT(after, before - 32L * 1024 * 1024) << "resident before " << before << ", after " << after;
  }
  g_main_context_unref(context);
}

// A due return that never came goes with its owner, which runs nothing later.
TEST(HeapReturn, OneStillDueGoesWithItsOwner) {
  GMainContext* context = g_main_context_new();
  { HeapReturn(context, std::chrono::seconds(60)).after_work(); }
  EXPECT_FALSE(g_main_context_pending(context));
  g_main_context_unref(context);
}

}  // namespace
}  // namespace orvik::shell
