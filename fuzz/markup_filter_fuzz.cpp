// The markup filter against the parser itself: the facts of a text parsed
// whole and parsed without its character data must agree, lines and
// offsets included, and the filtered text must map back byte for byte.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "check/html_scan.h"
#include "check/markup_filter.h"
#include "fuzz/piece_text.h"

namespace check {
namespace {

// Aborts rather than asserting, so the check still works in a build with NDEBUG, and libFuzzer
// reports the abort as a crash with its input.
void Check(bool ok) {
  if (!ok) std::abort();
}

// Two absent bodies are the same. After the first test both are present or both absent, so looking
// at a alone is enough before either is dereferenced.
bool SameBody(const std::optional<HtmlTag>& a,
              const std::optional<HtmlTag>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->line == b->line && a->offset == b->offset &&
                a->attributes == b->attributes);
}

// What decides where markup ends, and what the tree builder reacts to.
const std::string kPieces[] = {
    "<a href=x.html>", "<a href=\"y.html#f\" id=i>", "</a>", "<p>", "</p>",
    "<b>", "</b>", "<br/>", "words", " ", "\r\n", "\r", "\n", "<", ">", "\"",
    "'", "=", "/", "-", "--", "!", "]", "]]>", "<!--", "-->", "--!>",
    "<!-->", "<![CDATA[", "<!DOCTYPE html>", "<!x", "<?x ", "</", "</ ",
    "<title>", "</title>", "<textarea>", "</textarea>", "<script>",
    "</script>", "<!--<script>", "<style>", "</style>", "<svg>", "</svg>",
    "<math>", "<select>", "</select>", "<table>", "<td>", "<head>",
    "</head>", "<body onload=go()>", "<body id=b>", "<frameset>",
    "<plaintext>", "<noscript>", "</noscript>", "<iframe>", "</iframe>",
    "<xmp>", "<noembed>", "<noframes>", "<template>", "</template>",
    "<foreignObject>", "<meta charset=utf-8>",
    "<meta name=keywords content=k>", "<link rel=stylesheet href=s.css>",
    "<img src=", "<a name=", "&amp;", "&", std::string(1, '\0'), "\xC3",
    "\xA9", "\t", "\f", "<img srcset=\"a.png 1x, b.png 2x\">",
    "<meta http-equiv=refresh content=\"0; url=r.html\">", "<map name=m>",
    "<img usemap=#m>", "<object data=o.svg>",
};

}  // namespace
}  // namespace check

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace check;
  FuzzedDataProvider input(data, size);
  std::string text;
  // One bit chooses between up to 24 pieces, four runs of at most six, and the remaining bytes
  // taken raw. The raw form reaches byte sequences that the pieces cannot spell.
  if (input.ConsumeBool()) {
    for (int i = 0; i < 4; ++i) text += PieceText(input, kPieces);
  } else {
    text = input.ConsumeRemainingBytesAsString();
  }

  const FilteredMarkup filtered = FilterMarkup(text);
  Check(filtered.text.size() <= text.size());
  // Kept bytes must stay in their order, each from a later place than the one before. If the words
  // of "<p>hi</p>" are dropped, index 3 of the result, the second "<", has to map back to 5.
  std::size_t previous = 0;
  for (std::size_t i = 0; i < filtered.text.size(); ++i) {
    const std::size_t original = filtered.OriginalOffset(i);
    Check(original < text.size() && text[original] == filtered.text[i]);
    // The first byte is exempt because previous starts at 0, which is itself a valid offset for
    // it.
    Check(i == 0 || original > previous);
    previous = original;
  }

  // Both scans are given the unfiltered text and differ only in the ScanInput, so lines and
  // offsets can be compared directly, with no mapping here.
  const HtmlFacts part =
      ScanHtml(text, ScanInput::kMarkupOnly, ScanFor::kLinksAndReader);
  const HtmlFacts whole =
      ScanHtml(text, ScanInput::kWholeText, ScanFor::kLinksAndReader);
  Check(part.links == whole.links);
  Check(part.anchors == whole.anchors);
  Check(part.charsets == whole.charsets);
  Check(part.stylesheets == whole.stylesheets);
  Check(part.scripts == whole.scripts);
  Check(part.keywords_metas == whole.keywords_metas);
  Check(part.titles == whole.titles);
  Check(part.refreshes == whole.refreshes);
  Check(part.usemaps == whole.usemaps);
  Check(part.map_names == whole.map_names);
  // The body is optional, and SameBody also compares its place: a tag with equal attributes found
  // on another line still fails.
  Check(SameBody(part.body, whole.body));
  Check(part.reader == whole.reader);
  return 0;
}
