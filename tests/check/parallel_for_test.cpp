#include "check/parallel_for.h"

#include <atomic>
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
    const std::size_t slots = c.ahead == 0 ? 1 : c.ahead;
    std::vector<std::size_t> ring(slots, 0);
    std::vector<std::size_t> consumed;
    std::atomic<std::size_t> consumed_count{0};
    std::atomic<bool> too_far_ahead{false};
    const std::thread::id caller = std::this_thread::get_id();
    bool other_thread_consumed = false;
    ParallelForInOrder(
        c.count, c.threads, c.ahead,
        [&](std::size_t i) {
          if (i >= consumed_count + slots) too_far_ahead = true;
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
    EXPECT_FALSE(too_far_ahead);
    EXPECT_FALSE(other_thread_consumed);
  }
}

TEST(ParallelForInOrderTest, RethrowsTheFirstFailureInItemOrder) {
  struct Case {
    const char* name;
    bool produce_fails;  // else consume fails
  } cases[] = {{"produce", true}, {"consume", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::size_t> consumed;
    // Items 10 and 30 fail; 30 may fail first in time, yet 10 is reported
    // and nothing after it is consumed.
    auto fail_at = [](std::size_t i) {
      if (i == 10 || i == 30) throw std::runtime_error(std::to_string(i));
    };
    try {
      ParallelForInOrder(
          200, 4, 8,
          [&](std::size_t i) {
            if (c.produce_fails) fail_at(i);
          },
          [&](std::size_t i) {
            if (!c.produce_fails) fail_at(i);
            consumed.push_back(i);
          });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "10");
    }
    EXPECT_EQ(consumed.size(), 10u);
  }
}

}  // namespace
}  // namespace check
