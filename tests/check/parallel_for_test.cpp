/*
 * Exercises ParallelForInOrder, which prepares and consumes on the calling thread, in item order,
 * while items are produced on several threads a bounded distance ahead. The tests watch it from
 * inside the callbacks, through shared counters and flags, and judge the results once the call has
 * returned. They cover the order and the bound, the overlap of preparing with producing, and which
 * failure reaches the caller.
 */
#include "check/parallel_for.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace check {
namespace {

TEST(ParallelForInOrderTest, ConsumesEveryItemInOrderOnTheCallersThread) {
  struct Case {
    std::size_t count;
    unsigned threads;
    std::size_t ahead;
  } cases[] = {
      {0, 4, 8}, {1, 4, 8}, {100, 1, 7}, {100, 4, 1}, {1000, 4, 16}, {50, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " items, " +
                 std::to_string(c.threads) + " threads, " +
                 std::to_string(c.ahead) + " ahead");
    // An ahead of 0 is held to the same limit as 1; the ring also needs at least one slot, or the
    // modulo below would divide by zero.
    const std::size_t slots = c.ahead == 0 ? 1 : c.ahead;
    std::vector<std::size_t> ring(slots, 0);
    std::vector<std::size_t> consumed;
    // Atomic because producing threads read it while the consumer counts up. The plain variables
    // rely on prepare and consume staying on one thread, which the flags check.
    std::atomic<std::size_t> consumed_count{0};
    std::atomic<bool> too_far_ahead{false};
    const std::thread::id caller = std::this_thread::get_id();
    bool prepared_on_caller = false;
    bool consumed_before_prepared = false;
    bool other_thread_consumed = false;
    ParallelForInOrder(
        c.count, c.threads, c.ahead,
        [&] {
          prepared_on_caller = std::this_thread::get_id() == caller;
          consumed_before_prepared = !consumed.empty();
        },
        [&](std::size_t i) {
          // Item i shares its slot with item i - slots, so that one must be consumed first. With 8
          // slots, item 8 is too early while the count is 0 and allowed once it is 1.
          if (i >= consumed_count + slots) too_far_ahead = true;
          // Stored one higher, so that 0 marks a slot never written; consuming such a slot would
          // wrap around to a huge number and fail the comparison.
          ring[i % slots] = i + 1;
        },
        [&](std::size_t i) {
          if (std::this_thread::get_id() != caller) {
            other_thread_consumed = true;
          }
          // The slot still holds this item: nothing overwrote it.
          consumed.push_back(ring[i % slots] - 1);
          ++consumed_count;
        });
    std::vector<std::size_t> expected(c.count);
    for (std::size_t i = 0; i < c.count; ++i) expected[i] = i;
    EXPECT_EQ(consumed, expected);
    EXPECT_TRUE(prepared_on_caller);
    EXPECT_FALSE(consumed_before_prepared);
    EXPECT_FALSE(too_far_ahead);
    EXPECT_FALSE(other_thread_consumed);
  }
}

// Prepare holds the calling thread until an item has been produced, which only another thread can
// do. If producing waited for prepare to finish, the loop would run out its time and the count
// would stay 0.
TEST(ParallelForInOrderTest, OtherThreadsProduceWhileTheCallerPrepares) {
  std::atomic<std::size_t> produced{0};
  std::size_t produced_while_preparing = 0;
  ParallelForInOrder(
      4, 2, 4,
      [&] {
        // Waits for the helper; the limit only keeps a fault from hanging
        // the test.
        const auto limit =
            std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (produced == 0 && std::chrono::steady_clock::now() < limit) {
          std::this_thread::yield();
        }
        produced_while_preparing = produced;
      },
      [&](std::size_t) { ++produced; }, [](std::size_t) {});
  EXPECT_GE(produced_while_preparing, 1u);
  EXPECT_EQ(produced, 4u);
}

TEST(ParallelForInOrderTest, RethrowsTheFirstFailureInItemOrder) {
  struct Case {
    const char* name;
    const char* failing;  // "prepare", "produce" or "consume"
    std::size_t consumed;
  } cases[] = {
      {"prepare", "prepare", 0},
      {"produce", "produce", 10},
      {"consume", "consume", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string failing = c.failing;
    std::vector<std::size_t> consumed;
    // Items 10 and 30 fail; 30 may fail first in time, yet 10 is reported
    // and nothing after it is consumed.
    auto fail_at = [](std::size_t i) {
      if (i == 10 || i == 30) throw std::runtime_error(std::to_string(i));
    };
    try {
      ParallelForInOrder(
          200, 4, 8,
          [&] {
            // Throws the same text as item 10 does, so one check of the message serves all three
            // rows.
            if (failing == "prepare") throw std::runtime_error("10");
          },
          [&](std::size_t i) {
            if (failing == "produce") fail_at(i);
          },
          [&](std::size_t i) {
            // Fails before the push, so items 0 to 9 are recorded, the same ten as when producing
            // item 10 fails.
            if (failing == "consume") fail_at(i);
            consumed.push_back(i);
          });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "10");
    }
    EXPECT_EQ(consumed.size(), c.consumed);
  }
}

}  // namespace
}  // namespace check
