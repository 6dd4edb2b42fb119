#ifndef TARNWELL_SITE_REGEX_H_
#define TARNWELL_SITE_REGEX_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pcre2_real_code_8;

namespace site {

enum class CaseMode {
  kSensitive,    // bytes compare as they are
  kInsensitive,  // ASCII letters also match their other case; nothing else
};

// The texts of a match: [0] the whole match, [i] group i. A group that
// matched an empty stretch, or took no part in the match, gives "".
using RegexGroups = std::vector<std::string>;

// Where a match lies in the text searched: bytes [begin, end).
struct RegexSpan {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A pattern compiled once, with backtracking (Perl) semantics: the leftmost
// match wins, "*" is greedy and "*?" lazy, and "." matches every byte, CR and
// LF included. Texts are bytes of any value, NUL included. Matching needs no
// recursion in proportion to the text, and no valid match fails for the size
// of the text. Find and ReplaceAll keep no state between calls, so one Regex
// may be used by several threads at once.
class Regex {
 public:
  enum class Engine {
    kJitWhenAvailable,  // machine code when the system allows it
    kInterpreter,       // always the interpreter (tests compare the two)
  };

  // Throws std::invalid_argument for an invalid pattern.
  Regex(std::string_view pattern, CaseMode mode,
        Engine engine = Engine::kJitWhenAvailable);
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;
  ~Regex();

  // The leftmost match in `text`, or nothing.
  std::optional<RegexGroups> Find(std::string_view text) const;
  // Where the leftmost match that starts at byte `from` or later lies, or
  // nothing: for a search that needs no copies of the groups.
  std::optional<RegexSpan> Search(std::string_view text,
                                  std::size_t from = 0) const;
  // `text` with every match replaced by `replacement`, taken literally ("$1"
  // and "\" stand for themselves). Matches do not overlap: each search starts
  // where the previous match ended; after an empty match one byte is copied
  // first. Without a match `text` itself comes back, not a copy of it.
  std::string ReplaceAll(std::string text, std::string_view replacement) const;

  // Whether matching runs as machine code.
  bool UsesJit() const { return jit_; }

 private:
  struct CodeDeleter {
    void operator()(pcre2_real_code_8* code) const;
  };

  std::unique_ptr<pcre2_real_code_8, CodeDeleter> code_;
  bool jit_ = false;
};

// One-off forms of Regex::Find and Regex::ReplaceAll (ReplaceAll matches
// case-sensitively). They compile `pattern` on every call: code that uses a
// fixed pattern often keeps a Regex instead.
std::optional<RegexGroups> RegexFind(std::string_view pattern,
                                     std::string_view text, CaseMode mode);
std::string RegexReplaceAll(std::string_view pattern, std::string_view text,
                            std::string_view replacement);

}  // namespace site

#endif  // TARNWELL_SITE_REGEX_H_
