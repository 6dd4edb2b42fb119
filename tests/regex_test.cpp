/*
 * Runs the regex wrapper against tables of expected matches and replacements, with both engine
 * choices and through the free functions, so that all of them must agree. A second group has no
 * expected values: it runs pairs of patterns, plain and tuned, over hand-written and pseudo-random
 * texts and asks only that both give the same answer. The last test runs the page patterns on
 * texts of many megabytes. Failures inside the loops are told apart by the nested traces, which
 * name the row or text and the engine.
 */
#include "site/regex.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "site/page_patterns.h"
#include "tests/support/page_pattern_pairs.h"

namespace site {
namespace {

using namespace std::string_literals;

constexpr Regex::Engine kEngines[] = {Regex::Engine::kJitWhenAvailable,
                                      Regex::Engine::kInterpreter};

// Names the engine that was asked for, not the one that ran: a failure traced as "jit" does not
// prove that JIT code was in use.
const char* EngineName(Regex::Engine engine) {
  return engine == Regex::Engine::kInterpreter ? "interpreter" : "jit";
}

TEST(RegexTest, FindGivesTheLeftmostPerlMatchAndItsGroups) {
  struct Case {
    const char* name;
    std::string pattern;
    CaseMode mode;
    std::string text;
    // Element 0 is the whole match and the groups follow. A group that took no part is "" and not
    // missing, so "(a)|b" on "b" gives {"b", ""}; nullopt is kept for no match at all.
    std::optional<RegexGroups> expected;
  } cases[] = {
      {"leftmost start wins", "a(.*?)c", CaseMode::kSensitive, "xabcabc",
       RegexGroups{"abc", "b"}},
      {"lazy stops at the first", "(.*?)#(.*)", CaseMode::kSensitive, "a#b#c",
       RegexGroups{"a#b#c", "a", "b#c"}},
      {"greedy runs to the last", "(.*)#(.*)", CaseMode::kSensitive, "a#b#c",
       RegexGroups{"a#b#c", "a#b", "c"}},
      {"dot takes CR and LF", "<b>(.*?)</b>", CaseMode::kSensitive,
       "<b>1\r\n2\n</b>", RegexGroups{"<b>1\r\n2\n</b>", "1\r\n2\n"}},
      {"dot takes CR and LF caseless", "<b>(.*)</b>", CaseMode::kInsensitive,
       "<B>\r\n</B>", RegexGroups{"<B>\r\n</B>", "\r\n"}},
      {"caseless folds ASCII", "<title>", CaseMode::kInsensitive, "<TiTlE>",
       RegexGroups{"<TiTlE>"}},
      {"sensitive compares bytes", "<title>", CaseMode::kSensitive, "<TITLE>",
       std::nullopt},
      {"caseless leaves Latin-1 letters alone", "\xE4", CaseMode::kInsensitive,
       "\xC4", std::nullopt},
      {"caseless leaves UTF-8 letters alone", "\xC3\xA4",
       CaseMode::kInsensitive, "\xC3\x84", std::nullopt},
      {"caseless Kelvin sign is no k", "k", CaseMode::kInsensitive,
       "\xE2\x84\xAA", std::nullopt},
      {"empty group gives empty text", "<t>(.*?)</t>", CaseMode::kSensitive,
       "<t></t>", RegexGroups{"<t></t>", ""}},
      {"group outside the match gives empty text", "(a)|b",
       CaseMode::kSensitive, "b", RegexGroups{"b", ""}},
      {"space and # are literal", "a #b", CaseMode::kSensitive, "xa #b",
       RegexGroups{"a #b"}},
      {"NUL and high bytes pass", "x(.*?)y", CaseMode::kSensitive,
       "\0x\0\xFF\x80y"s, RegexGroups{"x\0\xFF\x80y"s, "\0\xFF\x80"s}},
      {"no match", "<title>(.*?)</title>", CaseMode::kInsensitive,
       "<title>open", std::nullopt},
      {"empty text", "(.*?)#(.*)", CaseMode::kInsensitive, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Regex::Engine engine : kEngines) {
      SCOPED_TRACE(EngineName(engine));
      EXPECT_EQ(c.expected, Regex(c.pattern, c.mode, engine).Find(c.text));
    }
    EXPECT_EQ(c.expected, RegexFind(c.pattern, c.text, c.mode));
  }
}

// Two rows fix how the search moves on. "aa" in "aaaaa" matches at 0 and 2 and leaves the last
// byte, giving "bba". "x*" in "ab" matches empty at 0, 1 and the end, and one byte is copied after
// each empty match so that the loop advances: "RaRbR".
TEST(RegexTest, ReplaceAllInsertsTheReplacementLiterally) {
  struct Case {
    const char* name;
    std::string pattern;
    std::string text;
    std::string replacement;
    std::string expected;
  } cases[] = {
      {"dollar digit and backslashes stand for themselves", "<t>(.*?)</t>",
       "a<t>x</t>b", "<t>$1 \\ \\1 $& ${1}</t>", "a<t>$1 \\ \\1 $& ${1}</t>b"},
      {"every match, lazily", "<t>.*?</t>", "<t>1</t>-<t>2</t>\r\n<t>3</t>",
       "R", "R-R\r\nR"},
      {"matches do not overlap", "aa", "aaaaa", "b", "bba"},
      {"inserted text is not searched again", "x", "axb", "xx", "axxb"},
      {"no match leaves the text", "</head>", "<head></HEAD>", "R",
       "<head></HEAD>"},
      {"case-sensitive", "<title>.*?</title>", "<TITLE>a</TITLE>", "R",
       "<TITLE>a</TITLE>"},
      {"match at both ends", "#", "#a#", "[]", "[]a[]"},
      {"empty replacement", "-", "a-b-", "", "ab"},
      {"empty match copies one byte", "x*", "ab", "R", "RaRbR"},
      {"NUL and high bytes pass", "\xFF", "\0\xFF\x80\xFF"s, "\0"s,
       "\0\0\x80\0"s},
      {"empty text", "x", "", "R", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Regex::Engine engine : kEngines) {
      SCOPED_TRACE(EngineName(engine));
      EXPECT_EQ(c.expected, Regex(c.pattern, CaseMode::kSensitive, engine)
                                .ReplaceAll(c.text, c.replacement));
    }
    // No mode is passed here, so the "case-sensitive" row also pins what the free function does by
    // default: "<TITLE>" is not matched by "<title>".
    EXPECT_EQ(c.expected, RegexReplaceAll(c.pattern, c.text, c.replacement));
  }
}

TEST(RegexTest, InvalidPatternThrows) {
  // The statement only constructs the object, so the error has to come from the constructor and
  // not from a later Find.
  EXPECT_THROW(Regex("(unclosed", CaseMode::kSensitive), std::invalid_argument);
}

// Without this check the loops over kEngines could run the same engine twice and still pass.
TEST(RegexTest, InterpreterEngineRunsWithoutJit) {
  EXPECT_FALSE(
      Regex("a", CaseMode::kSensitive, Regex::Engine::kInterpreter).UsesJit());
}

// Find compares the first match and its groups; ReplaceAll adds the place of every later match,
// which Find does not see. The checks do not stop the function, so a caller that wants to stop
// after a bad text has to ask HasFailure itself.
void ExpectSameAnswers(const std::string& text) {
  for (const PatternPair& pair : kPatternPairs) {
    SCOPED_TRACE(pair.plain);
    for (Regex::Engine engine : kEngines) {
      SCOPED_TRACE(EngineName(engine));
      const Regex plain(pair.plain, pair.mode, engine);
      const Regex tuned(pair.tuned, pair.mode, engine);
      EXPECT_EQ(plain.Find(text), tuned.Find(text));
      EXPECT_EQ(plain.ReplaceAll(text, "[R]"), tuned.ReplaceAll(text, "[R]"));
    }
  }
}

// The texts hold repeated, broken and unclosed tags, where a shortcut shows. With
// "<title>(.*?)</title>" on "<title><title>a</title>" the match starts at the first tag and the
// group is "<title>a"; a pattern that went for the nearest opening tag would give "a".
TEST(RegexTest, TunedPatternsAnswerAsThePlainOnesOnTrickyTexts) {
  const std::string cases[] = {
      "",
      "<title>a</title>",
      "<title><title>a</title>",
      "</title><title>a</title>",
      "<title>a<title>b</title></title>",
      "<TITLE>a</title><title>b</TITLE>",
      "<title>a",
      "<titl<title>x</title>",
      "<title>a</title> <title>b</title> <title>c",
      "<body>x</body>",
      "<body a='>'>x</body>",
      "<body><body>x</body></body>",
      "<body",
      "<body x",
      "<body x>",
      "<body</body>",
      "<bodyx>y</body>",
      "</body><body>x</body>",
      "<body>a</body><body>b</body>",
      "<body\r\n>x</BODY>",
      "<body>> x</body>",
      "<body<body>x</body>",
      "<body a>b<body c>d</body>",
      "<meta name=\"keywords\" content=\"a\">",
      "<meta name=\"keywords\" content=\"a\" />x\">",
      "<meta name=\"keywords\" content=\"<meta name=\"keywords\" "
      "content=\"b\">",
      "<META NAME=\"KEYWORDS\" CONTENT=\"x\">",
      "<meta name=\"keywords\" content=\"a",
      "\"><meta name=\"keywords\" content=\"a\">\">",
      "<meta name=\"keywords\" content=\"a\"",
      "<meta name=\"keywords\" content=\"a\" />",
      "<meta name=\"keywords\" content=\"a\"b\">",
      "<meta name=\"keywords\" content=\"a <meta name=\"keywords\" "
      "content=\"b\">",
      "<meta name=\"keywords\" content=\"a\" <meta name=\"keywords\" "
      "content=\"b\">",
      "a#b#c",
      "#",
      "##",
      "no hash",
      "x\r\n#y\r\n",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    ExpectSameAnswers(text);
  }
}

TEST(RegexTest, TunedPatternsAnswerAsThePlainOnesOnRandomTexts) {
  const std::string pieces[] = {
      "<title>",
      "</title>",
      "<TITLE>",
      "</Title>",
      "<body",
      "</body>",
      "</BODY>",
      ">",
      "x",
      "#",
      "\r\n",
      "\">",
      "\"",
      " />",
      "<meta name=\"keywords\" content=\"",
  };
  // The fixed seed makes a failing text come back on the next run. The distributions are left to
  // the standard library by the C++ standard, so another library may draw other texts.
  std::mt19937 random(20240305);
  // Both bounds are inclusive, hence the - 1: the 15 pieces have the indexes 0 to 14.
  std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 10);
  for (int round = 0; round < 1500; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += pieces[piece(random)];
    SCOPED_TRACE(text);
    ExpectSameAnswers(text);
    // Stops at the first text that differs, so that the output holds one example and not hundreds.
    if (HasFailure()) break;
  }
}

// Texts far beyond PCRE2's default match limit match without error.
TEST(RegexTest, LargeTextsMatchWithoutError) {
  const std::string body(20 * 1024 * 1024, 'b');
  const std::string page =
      "<title>" + body + "</title><body>" + body + "</body>";
  const std::string value(10 * 1024 * 1024, 'v');
  for (Regex::Engine engine : kEngines) {
    SCOPED_TRACE(EngineName(engine));
    const auto title =
        Regex(kTitlePattern, CaseMode::kInsensitive, engine).Find(page);
    // The result is dereferenced next, which is undefined for an empty optional, so this must be
    // an ASSERT. It ends the whole test, the other engine's turn included.
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(body.size(), (*title)[1].size());
    const auto inner =
        Regex(kBodyPattern, CaseMode::kInsensitive, engine).Find(page);
    ASSERT_TRUE(inner.has_value());
    EXPECT_EQ(body.size(), (*inner)[1].size());
    const Regex split(kCategoryTitlePattern, CaseMode::kInsensitive, engine);
    // With no # in 10 MiB, the answer must be "no match". A search that rescanned to the end from
    // each start would take about 5.5e13 steps, so this also guards against quadratic time.
    EXPECT_EQ(std::nullopt, split.Find(value));
    const auto late = split.Find(value + "#t");
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(value.size(), (*late)[1].size());
    EXPECT_EQ("t", (*late)[2]);
    const Regex plain_split("(.*?)#(.*)", CaseMode::kInsensitive, engine);
    EXPECT_EQ(std::nullopt, plain_split.Find(value));
  }
}

}  // namespace
}  // namespace site
