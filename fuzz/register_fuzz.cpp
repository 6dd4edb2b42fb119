// The page register's list operations, recording, pruning and its file's
// save and load, each against a naive model: a plain vector of lines
// searched from the start for every lookup.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/piece_text.h"
#include "site/error.h"
#include "site/name_value_list.h"
#include "site/page_register.h"
#include "tests/support/fake_file_system.h"

namespace site {
namespace {

// The save and the planted file below share this path in one fake file system, so a save can
// follow a load of arbitrary bytes under the same name.
constexpr char kPath[] = "./data.txt";

void Check(bool ok) {
  if (!ok) std::abort();
}

// Pieces that make names collide in letter case, hold the separators and
// line ends, and fold beyond ASCII (É/é, the Kelvin sign and k).
const std::string kPieces[] = {
    "a", "A", "b", "B", "k", "=", "#", "\r", "\n", std::string(1, '\0'),
    ".", "/", "\xC3\x89", "\xC3\xA9", "\xE2\x84\xAA", "\xFF",
    "index.html"};

// At most six pieces, possibly none, so names, values and titles may be empty or hold "=" and line
// ends.
std::string Text(FuzzedDataProvider& input) {
  return PieceText(input, kPieces);
}

// A name as a folder listing can give it: no line end, NUL or "/".
std::string PageName(FuzzedDataProvider& input) {
  // Only the four characters a listing cannot give are taken out. "=" and "#" stay, and the result
  // may be empty: "a\r\n/=" becomes "a=".
  std::string name = Text(input);
  std::string clean;
  for (char c : name) {
    if (c != '\r' && c != '\n' && c != '\0' && c != '/') clean += c;
  }
  return clean;
}

bool HasBreak(std::string_view text) {
  // The length 3 is needed: without it the view would end at the NUL and the search would miss
  // that character.
  return text.find_first_of(std::string_view("\r\n\0", 3)) !=
         std::string_view::npos;
}

// Keeps nothing but the raw lines in order and works out names and values anew at each call, so it
// has no index that could go stale. Several lines may share a name; the first one answers for it.
class Model {
 public:
  std::vector<std::string> lines;

  // The name ends at the first "=". "=x" has an empty name while "x" has none, and the callers
  // keep these two apart. The result is a view into the line, valid only while that line is
  // unchanged.
  static std::optional<std::string_view> NameOf(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return line.substr(0, equals);
  }

  // Both sides are folded, so with the lines "A=1" and "a=2" a search for "a" gives 0. A line
  // without "=" is passed over, even when the name sought is empty.
  std::optional<std::size_t> Find(std::string_view name) const {
    const std::string folded = FoldName(name);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto line_name = NameOf(lines[i]);
      if (line_name && FoldName(*line_name) == folded) return i;
    }
    return std::nullopt;
  }

  // Cuts at the first "=", so "a=b=c" gives "b=c". A missing name and a line "a=" both give an
  // empty string; only Find tells them apart.
  std::string ValueOf(std::string_view name) const {
    const auto i = Find(name);
    return i ? lines[*i].substr(lines[*i].find('=') + 1) : std::string();
  }

  // An empty value deletes the first line of that name, after which a later duplicate is the one
  // found. A replaced line takes the caller's spelling: "A=1" set through "a" to "2" becomes
  // "a=2".
  void SetValueOf(std::string_view name, const std::string& value) {
    const auto i = Find(name);
    if (value.empty()) {
      if (i) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*i));
      return;
    }
    std::string line = std::string(name) + "=" + value;
    if (i) {
      lines[*i] = line;
    } else {
      lines.push_back(line);
    }
  }

  // Goes by position, so it can reach a duplicate that SetValueOf never would. A line without "="
  // loses its text: "abc" set to "1" becomes "=1".
  void SetValueAt(std::size_t i, const std::string& value) {
    if (value.empty()) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
    const auto name = NameOf(lines[i]);
    // The name is a view into this same line. The right side is built as a new string first, and
    // only then is the line overwritten.
    lines[i] = std::string(name.value_or("")) + "=" + value;
  }

  // Flattens the title to one line: CR LF becomes a single blank, and a lone CR, LF or NUL one
  // blank each, so "a\r\n\nb" gets two blanks. File and category go in as they are.
  void Record(const std::string& file, const std::string& category,
              const std::string& title) {
    std::string one_line;
    for (std::size_t i = 0; i < title.size(); ++i) {
      if (title[i] == '\r' && i + 1 < title.size() && title[i + 1] == '\n') {
        ++i;
        one_line += ' ';
      } else if (title[i] == '\r' || title[i] == '\n' || title[i] == '\0') {
        one_line += ' ';
      } else {
        one_line += title[i];
      }
    }
    // The "#" keeps the value from being empty, so SetValueOf below replaces the line and cannot
    // delete it.
    const std::string value = category + "#" + one_line;
    if (Find(file)) {
      SetValueOf(file, value);
    } else {
      lines.push_back(file + "=" + value);
    }
  }

  // The last line gets its CR LF too, and an empty list gives an empty file.
  std::string Saved() const {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
  }

  // A NUL ends the whole text, but the line before it is kept: "a\r\nb\0c" gives "a" and "b". A
  // last line without a line end counts, and a final line end adds no empty line.
  static std::vector<std::string> Loaded(const std::string& bytes) {
    std::vector<std::string> loaded;
    std::size_t i = 0;
    while (i < bytes.size() && bytes[i] != '\0') {
      std::string line;
      while (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n' &&
             bytes[i] != '\0') {
        line += bytes[i++];
      }
      loaded.push_back(line);
      // Testing CR before LF takes CR LF as one line end, while either alone also ends a line.
      // "a\n\rb" therefore gives three lines, the middle one empty.
      if (i < bytes.size() && bytes[i] == '\r') ++i;
      if (i < bytes.size() && bytes[i] == '\n') ++i;
    }
    return loaded;
  }
};

// Compares the whole state and not just what the last operation touched, so a difference shows at
// the operation that caused it. A line without "=" must report an empty name.
void ExpectSame(const NameValueList& list, const Model& model) {
  Check(list.Count() == model.lines.size());
  for (std::size_t i = 0; i < model.lines.size(); ++i) {
    Check(list.LineAt(i) == model.lines[i]);
    const auto name = Model::NameOf(model.lines[i]);
    Check(list.NameAt(i) == std::string(name.value_or("")));
    // Every line's own name, as stored and in capitals, finds the first
    // line of that name.
    if (name) {
      std::string upper(*name);
      for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      for (const std::string_view probe : {*name, std::string_view(upper)}) {
        Check(list.ValueOf(probe) == model.ValueOf(probe));
        Check(list.HasName(probe) == model.Find(probe).has_value());
      }
    }
  }
}

}  // namespace
}  // namespace site

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace site;
  FuzzedDataProvider input(data, size);
  FakeFileSystem fs;
  NameValueList list;
  Model model;
  int operations = 0;
  // At most 199 operations run. The limit matters because the comparison after each one searches
  // the model from the start for every named line.
  while (input.remaining_bytes() > 0 && ++operations < 200) {
    switch (input.ConsumeIntegralInRange(0, 9)) {
      case 0: {
        const std::string text = Text(input);
        // AddLine returns the new line's index, which is the count before the line was added.
        Check(list.AddLine(text) == model.lines.size());
        model.lines.push_back(text);
        break;
      }
      case 1: {
        // The range includes one index past the end, to reach the error; on an empty list that is
        // the only choice.
        const std::size_t i =
            input.ConsumeIntegralInRange<std::size_t>(0, model.lines.size());
        if (i == model.lines.size()) {
          try {
            list.DeleteLine(i);
            // Reached only if DeleteLine did not throw. The abort is no exception, so the handler
            // below cannot swallow it.
            Check(false);
          } catch (const Error& e) {
            Check(std::string(e.what()) ==
                  "List index out of bounds (" + std::to_string(i) + ")");
          }
        } else {
          list.DeleteLine(i);
          model.lines.erase(model.lines.begin() +
                            static_cast<std::ptrdiff_t>(i));
        }
        break;
      }
      case 2: {
        // With no lines, size() - 1 would wrap round to the largest std::size_t.
        if (model.lines.empty()) break;
        const std::size_t i = input.ConsumeIntegralInRange<std::size_t>(
            0, model.lines.size() - 1);
        const std::string value = Text(input);
        Check(list.ValueAt(i) ==
              (Model::NameOf(model.lines[i])
                   ? model.lines[i].substr(model.lines[i].find('=') + 1)
                   : std::string()));
        list.SetValueAt(i, value);
        model.SetValueAt(i, value);
        break;
      }
      case 3: {
        const std::string name = Text(input);
        const std::string value = Text(input);
        list.SetValueOf(name, value);
        model.SetValueOf(name, value);
        break;
      }
      case 4: {
        const std::string name = Text(input);
        // ExpectSame asks only for names that are in the list; this also asks for names that may
        // be missing.
        Check(list.ValueOf(name) == model.ValueOf(name));
        Check(list.HasName(name) == model.Find(name).has_value());
        break;
      }
      case 5: {
        // Nothing is filtered here, so file and category may bring "=", line ends or NULs into the
        // recorded line.
        const std::string file = Text(input);
        const std::string category = Text(input);
        const std::string title = Text(input);
        RecordPage(list, file, category, title);
        model.Record(file, category, title);
        break;
      }
      case 6: {
        // Pruning against a fake output folder: which names have a page.
        FakeFileSystem output;
        output.AddFolder("./output");
        std::vector<std::string> kept;
        for (const std::string& line : model.lines) {
          const auto name = Model::NameOf(line);
          const bool page = name && IsOutputPath(*name, Layout::kFlat);
          // The bit is read before page is tested, so one is used per line whether or not the name
          // can be a page.
          if (input.ConsumeBool() && page) {
            output.AddFile("./output/" + std::string(*name), "<html>");
          }
        }
        // A second pass is needed because duplicate names share one file: a line whose own bit was
        // false still stays if another line added that page. Order and duplicates are kept.
        for (const std::string& line : model.lines) {
          const auto name = Model::NameOf(line);
          // A name no listing gives (a NUL, a "/") is never looked up.
          if (name && IsOutputPath(*name, Layout::kFlat) &&
              *name != "index.html" &&
              site::IsFile(output, "./output/" + std::string(*name))) {
            kept.push_back(line);
          }
        }
        PruneRegister(list, output, "./output/", "index.html");
        model.lines = kept;
        break;
      }
      case 7: {
        // Checks the saved bytes, then loads them into a fresh list. A line holding a break need
        // not survive: "a\nb" comes back as "a" and "b", and a NUL cuts off all that follows it.
        // List and model both go on from the loaded lines.
        list.SaveTo(fs, kPath);
        const std::string saved = fs.Contents(kPath);
        Check(saved == model.Saved());
        NameValueList loaded;
        loaded.LoadFrom(fs, kPath);
        const std::vector<std::string> expected = Model::Loaded(saved);
        // Lines free of line ends and NULs come back as they were: so do
        // all that RecordPage makes from names and categories without them.
        bool clean = true;
        for (const std::string& line : model.lines) clean &= !HasBreak(line);
        if (clean) Check(expected == model.lines);
        list = std::move(loaded);
        model.lines = expected;
        break;
      }
      case 8: {
        const std::string bytes = input.ConsumeRandomLengthString(64);
        fs.AddFile(kPath, bytes);
        // Loading has to replace the lines already in the list, not add to them, since the model's
        // lines are assigned afresh.
        list.LoadFrom(fs, kPath);
        model.lines = Model::Loaded(bytes);
        break;
      }
      case 9: {
        // A page as the build records it: name and category from listings.
        const std::string file = PageName(input);
        // File and category are free of breaks and the title is flattened, so the recorded line
        // has none either. "=" can still occur: file "a=b" with category "c" gives a line starting
        // "a=b=c#", whose name is just "a".
        const std::string category = PageName(input);
        const std::string title = Text(input);
        RecordPage(list, file, category, title);
        model.Record(file, category, title);
        break;
      }
    }
    ExpectSame(list, model);
  }
  return 0;
}
