#include "site/error.h"

#include <gtest/gtest.h>

namespace site {
namespace {

TEST(ErrorTest, TheLineNamesTheFileAndTheReasonOnce) {
  struct Case {
    Error error;
    const char* line;
  } cases[] = {
      {Error("Invalid argument to date encode"),
       "Invalid argument to date encode"},
      {Error("I/O error 28", 28, "./output/a.html", "No space left on device"),
       "I/O error 28: ./output/a.html (No space left on device)"},
      // The message names the file and says why already.
      {Error("Cannot create file \"/site/data.txt\". Permission denied", 5,
             "./data.txt", "Permission denied"),
       "Cannot create file \"/site/data.txt\". Permission denied"},
      // The message is the reason: the file is still named.
      {Error("Too many open files", 4, "./input/News/a.html",
             "Too many open files"),
       "Too many open files: ./input/News/a.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ErrorLine(c.error), c.line);
  }
}

}  // namespace
}  // namespace site
