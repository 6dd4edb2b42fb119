/*
 * Checks how build outcomes become server-sent events and reach the open streams. FormatEvent
 * makes the text of one event; BuildEvents keeps the latest outcome, and a stream follows it with
 * the Cursor it got from Open, which it passes to every Wait. Tests on one thread wait zero
 * milliseconds and so see only what is ready, while the threaded ones wait up to an hour, so that
 * just a Close or a publish can end them in time.
 */
#include "preview/build_events.h"

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace preview {
namespace {

using std::chrono::milliseconds;

// A line end inside the data would end the field early, so each line needs a data field of its
// own. CR LF counts as one end: "a\r\nb" gives two data lines, not three. Empty data still gets
// its line, because browsers drop an event that has none.
TEST(FormatEventTest, SendsEachLineOfTheDataAsOneDataLine) {
  struct Case {
    const char* name;
    std::string data;
    std::string event;
  } cases[] = {
      {"empty", "", "event: x\ndata: \n\n"},
      {"one line", "File not found", "event: x\ndata: File not found\n\n"},
      {"LF", "a\nb", "event: x\ndata: a\ndata: b\n\n"},
      {"CR LF", "a\r\nb", "event: x\ndata: a\ndata: b\n\n"},
      {"lone CR", "a\rb", "event: x\ndata: a\ndata: b\n\n"},
      {"line end at the end", "a\n", "event: x\ndata: a\ndata: \n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.event, FormatEvent("x", c.data));
  }
}

TEST(BuildEventsTest, StreamsHearEveryBuildAfterTheyOpen) {
  BuildEvents events;
  std::string first;
  BuildEvents::Cursor cursor = events.Open(&first);
  EXPECT_EQ("", first);
  // Starts as true, so the check below shows that Wait itself wrote false.
  bool closed = true;
  EXPECT_EQ("", events.Wait(&cursor, milliseconds(0), &closed));
  EXPECT_FALSE(closed);

  events.PublishFailed("File not found: ./input/a.html");
  EXPECT_EQ("event: build-error\ndata: File not found: ./input/a.html\n\n",
            events.Wait(&cursor, milliseconds(0), &closed));
  // Told once.
  EXPECT_EQ("", events.Wait(&cursor, milliseconds(0), &closed));

  events.PublishCompleted();
  EXPECT_EQ("event: reload\ndata: \n\n",
            events.Wait(&cursor, milliseconds(0), &closed));
}

TEST(BuildEventsTest, AStreamOpenedAfterAFailureHearsItUntilABuildCompletes) {
  BuildEvents events;
  events.PublishFailed("Invalid argument to date encode");
  std::string first;
  BuildEvents::Cursor cursor = events.Open(&first);
  EXPECT_EQ("event: build-error\ndata: Invalid argument to date encode\n\n",
            first);
  bool closed = false;
  EXPECT_EQ("", events.Wait(&cursor, milliseconds(0), &closed));

  events.PublishCompleted();
  // `first` still holds the failure from the earlier Open, so the empty text shows that Open
  // overwrites it.
  events.Open(&first);
  EXPECT_EQ("", first);
}

TEST(BuildEventsTest, SeveralBuildsBetweenTwoWaitsGiveTheLatest) {
  BuildEvents events;
  std::string first;
  BuildEvents::Cursor cursor = events.Open(&first);
  events.PublishCompleted();
  events.PublishFailed("I/O error 28");
  bool closed = false;
  EXPECT_EQ("event: build-error\ndata: I/O error 28\n\n",
            events.Wait(&cursor, milliseconds(0), &closed));
}

TEST(BuildEventsTest, CloseEndsAWaitInAnotherThread) {
  BuildEvents events;
  std::string first;
  BuildEvents::Cursor cursor = events.Open(&first);
  bool closed = false;
  // Not empty, so the empty text checked at the end must have come from Wait.
  std::string event = "unset";
  std::thread waiter([&] {
    event = events.Wait(&cursor, std::chrono::hours(1), &closed);
  });
  // The waiter may not have reached Wait yet. The test passes in either order only if being closed
  // is a lasting state that Wait looks at, not just a wake-up.
  events.Close();
  waiter.join();
  EXPECT_TRUE(closed);
  EXPECT_EQ("", event);
}

TEST(BuildEventsTest, APublishWakesAWaitInAnotherThread) {
  BuildEvents events;
  std::string first;
  BuildEvents::Cursor cursor = events.Open(&first);
  bool closed = true;
  std::string event;
  std::thread waiter([&] {
    event = events.Wait(&cursor, std::chrono::hours(1), &closed);
  });
  events.PublishCompleted();
  waiter.join();
  EXPECT_FALSE(closed);
  EXPECT_EQ("event: reload\ndata: \n\n", event);
}

}  // namespace
}  // namespace preview
