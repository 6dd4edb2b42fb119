#ifndef TARNWELL_CHECK_READER_SCAN_H_
#define TARNWELL_CHECK_READER_SCAN_H_

#include "check/parsed_text.h"
#include "check/reader_facts.h"

struct GumboInternalNode;

namespace check {

// Gathers what a reader meets from a parsed document, in one walk of its
// tree. Positions are told in the scanned text, through `parsed`.
void GatherReaderFacts(const GumboInternalNode& document,
                       const ParsedText& parsed, ReaderFacts& facts);

}  // namespace check

#endif  // TARNWELL_CHECK_READER_SCAN_H_
