#ifndef TARNWELL_CHECK_READER_SCAN_H_
#define TARNWELL_CHECK_READER_SCAN_H_

#include <gumbo.h>

#include <functional>

#include "check/parsed_text.h"
#include "check/reader_facts.h"

namespace check {

// An element the text writes: not one the parser put in by itself (which
// has no tag in the text) nor a copy it made of a formatting element
// (which has its original's).
bool IsWrittenElement(const GumboNode& node);

// Gathers what a reader meets from a parsed document, in one walk of its
// tree, and hands each element the text writes to `each_written`, in text
// order, for whatever else the caller gathers on the way. Positions are
// told in the scanned text, through `parsed`.
void GatherReaderFacts(
    const GumboNode& document, const ParsedText& parsed, ReaderFacts& facts,
    const std::function<void(const GumboElement&)>& each_written);

}  // namespace check

#endif  // TARNWELL_CHECK_READER_SCAN_H_
