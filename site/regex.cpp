#include "site/regex.h"

#include <cstdint>
#include <stdexcept>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace site {

namespace {

std::string Pcre2ErrorText(int error_code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(error_code, buffer, sizeof buffer);
  if (length < 0) return "PCRE2 error " + std::to_string(error_code);
  return std::string(reinterpret_cast<const char*>(buffer),
                     static_cast<std::size_t>(length));
}

// The match context and JIT stack of one thread. The default limits stop a
// lazy ".*?" after ten million steps, that is on a page of about 10 MB, and
// the default JIT stack is 32 KB; our texts are as large as memory allows,
// so the limits go to their maximum and the stack may grow to 16 MB.
class MatchResources {
 public:
  MatchResources()
      : context_(pcre2_match_context_create(nullptr)),
        jit_stack_(
            pcre2_jit_stack_create(32 * 1024, 16 * 1024 * 1024, nullptr)) {
    if (context_ == nullptr) throw std::bad_alloc();
    pcre2_set_match_limit(context_, UINT32_MAX);
    pcre2_set_depth_limit(context_, UINT32_MAX);
    pcre2_set_heap_limit(context_, UINT32_MAX);  // in KiB: no limit
    // Without a stack of our own (creation failed), JIT uses its 32 KB one.
    pcre2_jit_stack_assign(context_, nullptr, jit_stack_);
  }
  MatchResources(const MatchResources&) = delete;
  MatchResources& operator=(const MatchResources&) = delete;
  ~MatchResources() {
    pcre2_jit_stack_free(jit_stack_);
    pcre2_match_context_free(context_);
  }

  pcre2_match_context* context() const { return context_; }

 private:
  pcre2_match_context* context_;
  pcre2_jit_stack* jit_stack_;
};

pcre2_match_context* ThreadMatchContext() {
  thread_local MatchResources resources;
  return resources.context();
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

MatchData NewMatchData(const pcre2_code* code) {
  MatchData data(pcre2_match_data_create_from_pattern(code, nullptr));
  if (!data) throw std::bad_alloc();
  return data;
}

// Searches `text` from byte `start`; on a match `data` holds its spans.
bool MatchAt(const pcre2_code* code, bool jit, std::string_view text,
             std::size_t start, pcre2_match_data* data) {
  // An empty string_view may hold a null pointer, which pcre2_match refuses.
  const char* subject = text.data() != nullptr ? text.data() : "";
  const int rc =
      pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject), text.size(),
                  start, jit ? 0 : PCRE2_NO_JIT, data, ThreadMatchContext());
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  // With the limits lifted only a fault (or no memory) gets here; taking it
  // for "no match" would silently compose a wrong page.
  if (rc < 0) {
    if (rc == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
    throw std::runtime_error("Regular expression match failed: " +
                             Pcre2ErrorText(rc));
  }
  return true;
}

}  // namespace

void Regex::CodeDeleter::operator()(pcre2_real_code_8* code) const {
  pcre2_code_free(code);
}

Regex::Regex(std::string_view pattern, CaseMode mode, Engine engine) {
  std::uint32_t options = PCRE2_DOTALL;
  // Without PCRE2_UTF and PCRE2_UCP caseless matching folds ASCII letters
  // only: a byte above 0x7F matches itself alone.
  if (mode == CaseMode::kInsensitive) options |= PCRE2_CASELESS;
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                            pattern.size(), options, &error_code, &error_offset,
                            nullptr));
  if (!code_) {
    throw std::invalid_argument("Invalid pattern \"" + std::string(pattern) +
                                "\" at " + std::to_string(error_offset) + ": " +
                                Pcre2ErrorText(error_code));
  }
  // A system that forbids executable memory refuses JIT; the interpreter
  // gives the same matches, only slower.
  jit_ = engine == Engine::kJitWhenAvailable &&
         pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) == 0;
}

Regex::~Regex() = default;

std::optional<RegexGroups> Regex::Find(std::string_view text) const {
  MatchData data = NewMatchData(code_.get());
  if (!MatchAt(code_.get(), jit_, text, 0, data.get())) return std::nullopt;
  const std::uint32_t pairs = pcre2_get_ovector_count(data.get());
  const PCRE2_SIZE* spans = pcre2_get_ovector_pointer(data.get());
  RegexGroups groups;
  groups.reserve(pairs);
  for (std::uint32_t i = 0; i < pairs; ++i) {
    const PCRE2_SIZE begin = spans[2 * i];
    const PCRE2_SIZE end = spans[2 * i + 1];
    if (begin == PCRE2_UNSET) {
      groups.emplace_back();
    } else {
      groups.emplace_back(text.substr(begin, end - begin));
    }
  }
  return groups;
}

std::optional<RegexSpan> Regex::Search(std::string_view text,
                                       std::size_t from) const {
  if (from > text.size()) return std::nullopt;
  MatchData data = NewMatchData(code_.get());
  if (!MatchAt(code_.get(), jit_, text, from, data.get())) return std::nullopt;
  const PCRE2_SIZE* spans = pcre2_get_ovector_pointer(data.get());
  return RegexSpan{spans[0], spans[1]};
}

// pcre2_substitute would read "$" in the replacement as a group reference,
// so the loop is ours and copies the replacement as it stands.
std::string Regex::ReplaceAll(std::string owned_text,
                              std::string_view replacement) const {
  const std::string_view text = owned_text;
  std::string result;
  MatchData data = NewMatchData(code_.get());
  const PCRE2_SIZE* spans = pcre2_get_ovector_pointer(data.get());
  std::size_t copied = 0;  // text before this has been dealt with
  std::size_t search = 0;
  while (search <= text.size() &&
         MatchAt(code_.get(), jit_, text, search, data.get())) {
    const std::size_t begin = spans[0];
    const std::size_t end = spans[1];
    if (result.empty()) result.reserve(text.size());
    result.append(text, copied, begin - copied);
    result.append(replacement);
    copied = end;
    search = end;
    if (begin == end) {
      // An empty match would be found again at the same place.
      if (end < text.size()) result.push_back(text[end]);
      copied = end + 1;
      search = end + 1;
    }
  }
  if (copied == 0) return owned_text;
  if (copied < text.size()) result.append(text, copied);
  return result;
}

std::optional<RegexGroups> RegexFind(std::string_view pattern,
                                     std::string_view text, CaseMode mode) {
  return Regex(pattern, mode).Find(text);
}

std::string RegexReplaceAll(std::string_view pattern, std::string_view text,
                            std::string_view replacement) {
  return Regex(pattern, CaseMode::kSensitive)
      .ReplaceAll(std::string(text), replacement);
}

}  // namespace site
