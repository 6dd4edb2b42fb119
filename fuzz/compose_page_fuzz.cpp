// ComposePage on any texts, and each of its tuned patterns against its
// plain form, with machine code and with the interpreter.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "site/compose_page.h"
#include "site/regex.h"
#include "tests/support/page_pattern_pairs.h"

namespace site {
namespace {

// Aborting makes libFuzzer report the input as a crash and save it; unlike assert, this also works
// in builds with NDEBUG.
void Check(bool ok) {
  if (!ok) std::abort();
}

struct CompiledPair {
  std::unique_ptr<Regex> plain;
  std::unique_ptr<Regex> tuned;
};

// Every pattern pair under both engines, compiled once.
const std::vector<CompiledPair>& Pairs() {
  // Held by a pointer that is never deleted, so no destructor runs at exit, while the static
  // pointer keeps the memory reachable for leak checkers.
  static const std::vector<CompiledPair>* pairs = [] {
    auto* all = new std::vector<CompiledPair>;
    for (const PatternPair& pair : kPatternPairs) {
      for (const Regex::Engine engine :
           {Regex::Engine::kJitWhenAvailable, Regex::Engine::kInterpreter}) {
        // For each pattern the kJitWhenAvailable pair lands on an even index and the interpreter
        // pair right after it; the comparison with `i - 1` in the fuzz entry relies on that order.
        all->push_back(
            {std::make_unique<Regex>(pair.plain, pair.mode, engine),
             std::make_unique<Regex>(pair.tuned, pair.mode, engine)});
      }
    }
    return all;
  }();
  return *pairs;
}

// The composition step by step with the plain patterns and the
// interpreter: what ComposePage must give.
ComposedPage PlainComposePage(const std::string& source,
                              const std::string& header,
                              const std::string& article,
                              const std::string& footer,
                              const std::string& category) {
  constexpr auto kInterpreter = Regex::Engine::kInterpreter;
  // The plain forms of the title, keywords, body and title-element patterns.
  static const Regex title(kPatternPairs[0].plain, CaseMode::kInsensitive,
                           kInterpreter);
  // The indexes 0 to 3 tie this model to the order of kPatternPairs: reordering the table would
  // put the wrong pattern in each step.
  static const Regex keywords(kPatternPairs[1].plain, CaseMode::kInsensitive,
                              kInterpreter);
  static const Regex body(kPatternPairs[2].plain, CaseMode::kInsensitive,
                          kInterpreter);
  static const Regex element(kPatternPairs[3].plain, CaseMode::kSensitive,
                             kInterpreter);
  static const Regex head_end("</head>", CaseMode::kSensitive, kInterpreter);
  static const Regex date("###date###", CaseMode::kSensitive, kInterpreter);
  ComposedPage page;
  const auto found_title = title.Find(source);
  // A match that captures an empty title counts as not found and takes the placeholder.
  page.titleFound = found_title && !(*found_title)[1].empty();
  page.title = page.titleFound ? (*found_title)[1] : kNoTitlePlaceholder;
  if (const auto found = keywords.Find(source)) page.keywords = (*found)[1];
  const auto found_body = body.Find(source);
  std::string text = found_body
                         ? header + article + (*found_body)[1] + footer
                         : source;
  // Runs before the new title goes in at "</head>", so it rewrites the elements already in the
  // text.
  text = element.ReplaceAll(text, "<title>" + page.title + "</title>");
  text = head_end.ReplaceAll(
      text, "\t<title>" + page.title + "</title>\r\n" +
                "\t<meta name=\"keywords\" content=\"" + page.keywords +
                "\">\r\n" + "\t<meta name=\"classification\" content=\"" +
                category + "\">\r\n" + "</head>");
  // Comes last, so a date mark brought in by the header, article, footer, title or category is
  // replaced too. The text is day-month-year for the {2024, 3, 5} that the entry passes to
  // ComposePage; the two must change together.
  page.text = date.ReplaceAll(text, "05-03-2024");
  return page;
}

}  // namespace
}  // namespace site

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace site;
  FuzzedDataProvider input(data, size);
  // The short texts are capped and taken first, leaving the rest to the source. Changing this
  // order or the caps changes what saved inputs mean.
  const std::string header = input.ConsumeRandomLengthString(64);
  const std::string article = input.ConsumeRandomLengthString(64);
  const std::string footer = input.ConsumeRandomLengthString(64);
  const std::string category = input.ConsumeRandomLengthString(16);
  const std::string source = input.ConsumeRemainingBytesAsString();

  const auto& pairs = Pairs();
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto plain = pairs[i].plain->Find(source);
    // Equality covers both cases: neither form matches, or both do with the same result.
    Check(plain == pairs[i].tuned->Find(source));
    // Find shows only one match; replacing all of them also compares where later matches begin and
    // end.
    Check(pairs[i].plain->ReplaceAll(source, "[R]") ==
          pairs[i].tuned->ReplaceAll(source, "[R]"));
    // Both engines find the same match (pairs come per engine, in turn).
    if (i % 2 == 1) Check(plain == pairs[i - 1].plain->Find(source));
  }

  const ComposedPage page =
      ComposePage(source, header, article, footer, category, {2024, 3, 5});
  // The model gets the same five texts, so any difference comes from ComposePage's tuned patterns,
  // its engine or the order of its steps.
  const ComposedPage model =
      PlainComposePage(source, header, article, footer, category);
  Check(page.text == model.text);
  Check(page.title == model.title);
  Check(page.keywords == model.keywords);
  Check(page.titleFound == model.titleFound);
  return 0;
}
