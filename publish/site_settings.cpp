/*
 * Turns the text of the settings file into a ParsedSettings: the values read, and a list of
 * problems with their lines. ParseSiteSettings parses the TOML and, if the syntax holds, gives the
 * root table to a SettingsReader, which sends each table to its own reading method. These write
 * straight into the shared result and report a bad value without stopping, so one run lists the
 * problems of the whole file. Checks that need several keys, such as RequireUrl and FinishTarget,
 * run after the keys they depend on. Settings may be filled in even when there are problems, so a
 * caller has to look at both.
 */
#include "publish/site_settings.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

// The parser reports a syntax error as a value, so nothing here throws.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace publish {
namespace {

unsigned LineOf(const toml::source_region& region) {
  return std::max<unsigned>(1, region.begin.line);
}

// Reads one parsed file into the ParsedSettings it refers to, which must outlive it. The line and
// turned_on_ fields gather facts during the walk for RequireUrl, so an object serves for one Read.
class SettingsReader {
 public:
  explicit SettingsReader(ParsedSettings& parsed) : parsed_(parsed) {}

  void Read(const toml::table& root) {
    for (auto&& [key, node] : root) {
      const std::string name(key.str());
      if (name == "site") {
        // The callbacks return false only for a key they do not know. A known key with a bad value
        // reports its own problem and returns true, or ReadTable would call it unknown as well.
        ReadTable(key, node, "site",
                  [&](const std::string& k, const toml::node& value) {
                    return ReadSiteKey(k, value);
                  });
      } else if (name == "feed") {
        ReadTable(key, node, "feed",
                  [&](const std::string& k, const toml::node& value) {
                    if (k != "entries") return false;
                    ReadEntries(value);
                    return true;
                  });
      } else if (name == "sitemap") {
        ReadTable(key, node, "sitemap",
                  [&](const std::string& k, const toml::node& value) {
                    if (k != "enabled") return false;
                    // value_exact converts nothing, so enabled = 1 or "true" is refused and the
                    // setting keeps the value it had.
                    if (const auto flag = value.value_exact<bool>()) {
                      parsed_.settings.sitemap = *flag;
                      // When the feed is asked for too, the one read last is named in RequireUrl's
                      // message.
                      if (*flag) turned_on_ = "sitemap.enabled = true";
                    } else {
                      Add(value.source(), "sitemap.enabled",
                          "must be true or false");
                    }
                    return true;
                  });
      } else if (name == "build") {
        ReadTable(key, node, "build",
                  [&](const std::string& k, const toml::node& value) {
                    if (k != "layout") return false;
                    ReadLayout(value);
                    return true;
                  });
      } else if (name == "publish") {
        // This table does not go through ReadTable because its inner tables are targets with names
        // the user chooses.
        ReadPublish(key, node);
      } else if (name == "check") {
        ReadTable(key, node, "check",
                  [&](const std::string& k, const toml::node& value) {
                    if (k == "skip") {
                      ReadCheckSkip(value);
                      return true;
                    }
                    // The other keys of [check] are tried there, and its result says whether the
                    // key is known.
                    return ReadExternalCheckKey(k, value);
                  });
      } else {
        Add(key.source(), name,
            "unknown key: the file holds the tables [site], [feed], "
            "[sitemap], [build], [check] and [publish]");
      }
    }
    // This has to come last: the url and the settings that need it may stand in different tables.
    RequireUrl();
  }

 private:
  // Walks one table and passes each key to read_key, reporting those it declines. table_name
  // serves both as the prefix in messages and as the choice in KnownKeys.
  template <typename ReadKey>
  void ReadTable(const toml::key& key, const toml::node& node,
                 const char* table_name, ReadKey read_key) {
    const toml::table* table = node.as_table();
    if (!table) {
      Add(key.source(), table_name,
          "must be a table ([" + std::string(table_name) + "])");
      return;
    }
    // RequireUrl points at this line when [site] is there but has no url.
    if (std::string(table_name) == "site") site_line_ = LineOf(key.source());
    for (auto&& [inner_key, value] : *table) {
      const std::string inner(inner_key.str());
      if (!read_key(inner, value)) {
        Add(inner_key.source(), std::string(table_name) + "." + inner,
            "unknown key: [" + std::string(table_name) + "] takes " +
                KnownKeys(table_name));
      }
    }
  }

  // The keys named here repeat what the callbacks in Read accept, so a new key belongs in both.
  // The last return is for [sitemap], and a new table needs a case above it.
  static std::string KnownKeys(const std::string& table) {
    if (table == "site") return "url, title and author";
    if (table == "feed") return "entries";
    if (table == "build") return "layout";
    if (table == "check") {
      return "skip, external, per_host, interval_ms, connections, timeout, "
             "total_timeout, retries, retry_after_max, cache_age, exclude and "
             "include_private";
    }
    return "enabled";
  }

  // Picks the field by key, so the three string settings share one type check. Returns false for a
  // key that is none of them.
  bool ReadSiteKey(const std::string& key, const toml::node& value) {
    std::string* target = nullptr;
    if (key == "url") target = &parsed_.settings.url;
    if (key == "title") target = &parsed_.settings.title;
    if (key == "author") target = &parsed_.settings.author;
    if (!target) return false;
    const std::optional<std::string> text = value.value_exact<std::string>();
    if (!text) {
      Add(value.source(), "site." + key, "must be a string in quotes");
      return true;
    }
    *target = *text;
    // The url is stored and its line noted before it is judged. A malformed one is therefore
    // reported once, and RequireUrl does not also call it missing.
    if (key == "url") {
      url_line_ = LineOf(value.source());
      const bool ascii = std::none_of(text->begin(), text->end(), [](char c) {
        // Where char is signed, a byte such as 0xC3 is negative and would pass as ASCII without
        // the cast.
        return static_cast<unsigned char>(c) >= 0x80;
      });
      if (!ascii) {
        // The sitemap and the feed take addresses, and XML takes no U+FFFE.
        Add(value.source(), "site.url",
            "must be written in ASCII, each other character %-encoded as a "
            "browser's address bar copies it (\"https://example.org/caf%C3%"
            "A9/\" for \"café/\")");
      } else if (!IsSiteUrl(*text)) {
        Add(value.source(), "site.url",
            "must be an absolute http:// or https:// address ending in "
            "\"/\", not \"" +
                *text + "\"");
      }
    }
    return true;
  }

  void ReadEntries(const toml::node& value) {
    const std::optional<std::int64_t> number =
        value.value_exact<std::int64_t>();
    // The upper bound is int's own, so the cast below loses nothing. A fraction such as 2.5 is no
    // std::int64_t and is refused too.
    if (!number || *number < 0 || *number > std::numeric_limits<int>::max()) {
      Add(value.source(), "feed.entries",
          "must be a whole number from 0 up (0 writes no feed)");
      return;
    }
    parsed_.settings.entries = static_cast<int>(*number);
    // With 0 no feed is written, so that value does not make a url necessary.
    if (*number > 0) turned_on_ = "feed.entries";
  }

  void ReadLayout(const toml::node& value) {
    const std::optional<std::string> text = value.value_exact<std::string>();
    // An empty optional equals neither word, so a value that is not a string ends in the same
    // message as an unknown word.
    if (text == "flat") {
      parsed_.settings.layout = Layout::kFlat;
    } else if (text == "folders") {
      parsed_.settings.layout = Layout::kFolders;
    } else {
      Add(value.source(), "build.layout",
          "must be \"flat\" (every page at the top of output/) or "
          "\"folders\" (output/ mirrors input/)");
    }
  }

  // [publish] is the default target; a table inside it, [publish.NAME],
  // is a target of that name.
  void ReadPublish(const toml::key& key, const toml::node& node) {
    const toml::table* table = node.as_table();
    if (!table) {
      Add(key.source(), "publish", "must be a table ([publish])");
      return;
    }
    SiteSettings::PublishTarget target;
    target.line = LineOf(key.source());
    // With only [publish.live] in the file there is no default target, and nothing should complain
    // that it lacks an address. Any plain key, even a misspelt one, shows that a default target
    // was meant.
    bool has_keys = false;
    for (auto&& [inner_key, value] : *table) {
      const std::string inner(inner_key.str());
      if (value.is_table()) {
        ReadTarget(inner, inner_key, *value.as_table());
        continue;
      }
      has_keys = true;
      ReadTargetKey("publish", inner, inner_key, value, target);
    }
    if (has_keys) FinishTarget(std::move(target), "publish");
  }

  // Unlike the default target, a named one is finished even when its table is empty, so an empty
  // [publish.live] is reported as missing publish.live.to.
  void ReadTarget(const std::string& name, const toml::key& key,
                  const toml::table& table) {
    SiteSettings::PublishTarget target;
    target.name = name;
    target.line = LineOf(key.source());
    const std::string prefix = "publish." + name;
    for (auto&& [inner_key, value] : table) {
      ReadTargetKey(prefix, std::string(inner_key.str()), inner_key, value,
                    target);
    }
    FinishTarget(std::move(target), prefix);
  }

  // Reads one key for the default target and named ones alike; prefix makes the problem's key,
  // such as "publish.live.timeout". Problems are added here, so there is no result to check.
  void ReadTargetKey(const std::string& prefix, const std::string& key,
                     const toml::key& where, const toml::node& value,
                     SiteSettings::PublishTarget& target) {
    const std::string full = prefix + "." + key;
    if (key == "to" || key == "ca_file") {
      const std::optional<std::string> text = value.value_exact<std::string>();
      if (!text) {
        Add(value.source(), full, "must be a string in quotes");
      } else if (key == "ca_file") {
        target.ca_file = *text;
      } else {
        // A malformed address that is not empty is kept as well, so that FinishTarget does not add
        // that it is missing.
        target.to = *text;
        if (const std::string problem = TargetProblem(*text); !problem.empty()) {
          Add(value.source(), full, problem);
        }
      }
    } else if (key == "max_deletes" || key == "timeout") {
      const std::optional<std::int64_t> number =
          value.value_exact<std::int64_t>();
      // A timeout of 0 is refused, while max_deletes = 0 is a valid choice. Both limits lie within
      // int, as the casts need.
      const std::int64_t least = key == "timeout" ? 1 : 0;
      if (!number || *number < least || *number > 1000000) {
        Add(value.source(), full,
            key == "timeout" ? "must be a whole number of seconds from 1 up"
                             : "must be a whole number from 0 up");
      } else {
        (key == "timeout" ? target.timeout : target.max_deletes) =
            static_cast<int>(*number);
      }
    } else if (key == "insecure") {
      if (const auto flag = value.value_exact<bool>()) {
        target.insecure = *flag;
      } else {
        Add(value.source(), full, "must be true or false");
      }
    } else {
      Add(where.source(), full,
          "unknown key: a target takes to, max_deletes, timeout, insecure "
          "and ca_file");
    }
  }

  // Judges a target once all its keys are read, because insecure may follow to in the file. A
  // target without an address is dropped; one with another problem still joins the list.
  void FinishTarget(SiteSettings::PublishTarget target,
                    const std::string& table) {
    if (target.to.empty()) {
      parsed_.problems.push_back(
          {target.line, table + ".to",
           "missing: where to publish, such as "
           "\"sftp://ann@example.org/var/www/html/\""});
      return;
    }
    if (target.to.starts_with("ftp://") && !target.insecure) {
      parsed_.problems.push_back(
          {target.line, table + ".to",
           "ftp:// sends the password in the clear: use ftps:// or sftp://, "
           "or set insecure = true to send it so"});
    }
    parsed_.settings.publish_targets.push_back(std::move(target));
  }

  // Why `to` is no target, or "".
  static std::string TargetProblem(const std::string& to) {
    // The checks build on each other: text without "://" gets an empty scheme and is turned away
    // first, so scheme_end is a real position by the time rest is cut.
    const std::size_t scheme_end = to.find("://");
    const std::string scheme =
        scheme_end == std::string::npos ? "" : to.substr(0, scheme_end);
    if (scheme != "sftp" && scheme != "ftp" && scheme != "ftps" &&
        scheme != "file") {
      return "must start with sftp://, ftps://, ftp:// or file://, not \"" +
             to + "\"";
    }
    if (!to.ends_with('/')) return "must end in \"/\", the folder of the site";
    const std::string rest = to.substr(scheme_end + 3);
    const std::size_t host_end = rest.find('/');
    const std::string authority = rest.substr(0, host_end);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos &&
        authority.substr(0, at).find(':') != std::string::npos) {
      return "holds a password, which tarnwell.toml must not (it is often "
             "shared): SFTP takes your SSH keys, FTP your ~/.netrc";
    }
    if (scheme == "file" ? !authority.empty() : authority.empty()) {
      return scheme == "file"
                 ? "must be file:/// and a folder's full path"
                 : "must name a host: " + scheme + "://user@host/folder/";
    }
    return {};
  }

  void ReadCheckSkip(const toml::node& value) {
    const toml::array* kinds = value.as_array();
    const bool all_strings =
        kinds != nullptr &&
        std::all_of(kinds->begin(), kinds->end(),
                    [](const toml::node& kind) { return kind.is_string(); });
    // One item of another type rejects the whole list, and nothing of it is stored. An empty list
    // passes and skips nothing.
    if (!all_strings) {
      Add(value.source(), "check.skip",
          "must be a list of kinds of finding in quotes ([\"label\", "
          "\"alt\"])");
      return;
    }
    for (const toml::node& kind : *kinds) {
      // The kinds are not compared with known ones here; each keeps its own line so that a later
      // message can point at it.
      parsed_.settings.check_skip.push_back(
          {*kind.value_exact<std::string>(), LineOf(kind.source())});
    }
  }

  // The keys of [check] that say how links to other sites are checked.
  bool ReadExternalCheckKey(const std::string& key, const toml::node& value) {
    SiteSettings::ExternalCheck& external = parsed_.settings.external_check;
    const std::string full = "check." + key;
    if (key == "external" || key == "include_private") {
      if (const auto flag = value.value_exact<bool>()) {
        (key == "external" ? external.enabled : external.include_private) =
            *flag;
      } else {
        Add(value.source(), full, "must be true or false");
      }
      return true;
    }
    if (key == "exclude") {
      const toml::array* patterns = value.as_array();
      // The null test must come first, since a value that is no array has nothing to walk.
      if (patterns == nullptr ||
          !std::all_of(patterns->begin(), patterns->end(),
                       [](const toml::node& p) { return p.is_string(); })) {
        Add(value.source(), full,
            "must be a list of URL patterns in quotes, \"*\" for any text "
            "([\"https://example.org/private/*\"])");
        return true;
      }
      for (const toml::node& pattern : *patterns) {
        external.exclude.push_back(*pattern.value_exact<std::string>());
      }
      return true;
    }
    // A row of the table below: where the number goes, the bounds it may equal, and the unit for
    // the message.
    struct Number {
      const char* key;
      int* value;
      int least;
      int most;
      const char* unit;
    };
    // A new numeric key needs a row here and its name in KnownKeys. The bounds are part of the
    // error text, so changing one changes the message with it.
    const Number numbers[] = {
        {"per_host", &external.per_host, 1, 64, "requests"},
        {"interval_ms", &external.interval_ms, 0, 600000, "milliseconds"},
        {"connections", &external.connections, 1, 1024, "connections"},
        {"timeout", &external.timeout, 1, 3600, "seconds"},
        {"total_timeout", &external.total_timeout, 1, 604800, "seconds"},
        {"retries", &external.retries, 0, 10, "tries"},
        {"retry_after_max", &external.retry_after_max, 0, 86400, "seconds"},
        {"cache_age", &external.cache_age, 0, 87600, "hours"},
    };
    for (const Number& number : numbers) {
      if (key != number.key) continue;
      const std::optional<std::int64_t> read =
          value.value_exact<std::int64_t>();
      // Both ends are included: retries = 0 is taken, timeout = 0 is not. The bounds are ints, so
      // an accepted number fits the cast.
      if (!read || *read < number.least || *read > number.most) {
        Add(value.source(), full,
            "must be a whole number of " + std::string(number.unit) + " from " +
                std::to_string(number.least) + " to " +
                std::to_string(number.most));
      } else {
        *number.value = static_cast<int>(*read);
      }
      return true;
    }
    return false;
  }

  // Without a url the file writes nothing, as when every line is commented
  // out; a file that asks for the sitemap or the feed must give one.
  void RequireUrl() {
    if (url_line_ != 0 || turned_on_ == nullptr) return;
    parsed_.problems.push_back(
        {site_line_ ? site_line_ : 1, "site.url",
         std::string("missing: ") + turned_on_ +
             " needs the address the site is published at"});
  }

  // An address a feed reader or a search engine can take a page's address
  // from by appending its name: scheme, a host, a path ending in "/", and
  // nothing that would have to be escaped first.
  static bool IsSiteUrl(const std::string& url) {
    std::string_view rest = url;
    if (rest.starts_with("https://")) {
      rest.remove_prefix(8);
    } else if (rest.starts_with("http://")) {
      rest.remove_prefix(7);
    } else {
      return false;
    }
    if (rest.empty() || rest.front() == '/' || !rest.ends_with('/')) {
      return false;
    }
    // After a '?' or '#' an appended name would belong to the query or fragment instead of the
    // path. A '%' is let through, so encoded characters pass; bytes from 0x80 up are left to
    // ReadSiteKey, which tests for them first.
    return std::none_of(rest.begin(), rest.end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return byte <= ' ' || byte == 0x7F || c == '"' || c == '<' || c == '>' ||
             c == '\\' || c == '#' || c == '?';
    });
  }

  // Takes the region of the key or of the value, whichever the message is about. FinishTarget and
  // RequireUrl have just a line number left and append to the list themselves.
  void Add(const toml::source_region& where, std::string key,
           std::string message) {
    parsed_.problems.push_back(
        {LineOf(where), std::move(key), std::move(message)});
  }

  ParsedSettings& parsed_;
  unsigned site_line_ = 0;
  unsigned url_line_ = 0;
  // The setting that asks for a file, if any does.
  const char* turned_on_ = nullptr;
};

}  // namespace

ParsedSettings ParseSiteSettings(std::string_view text) {
  ParsedSettings parsed;
  toml::parse_result result = toml::parse(text);
  // A syntax error leaves no table to read, so it is the one problem returned, with an empty key
  // and the settings at their defaults.
  if (!result) {
    const toml::parse_error& error = result.error();
    parsed.problems.push_back(
        {LineOf(error.source()), "", std::string(error.description())});
    return parsed;
  }
  SettingsReader(parsed).Read(result.table());
  // A toml::table is walked in the order of its keys, not of the file, so the problems are put in
  // line order here. The stable sort keeps those of one line as they were found.
  std::stable_sort(parsed.problems.begin(), parsed.problems.end(),
                   [](const SettingsProblem& a, const SettingsProblem& b) {
                     return a.line < b.line;
                   });
  return parsed;
}

// Gives the "file:line: " form that compilers use, for example "tarnwell.toml:3: feed.entries: "
// and the message. A syntax error has no key, and that part is then left out.
std::string ProblemText(const SettingsProblem& problem,
                        std::string_view file_name) {
  std::string text =
      std::string(file_name) + ":" + std::to_string(problem.line) + ": ";
  if (!problem.key.empty()) text += problem.key + ": ";
  return text + problem.message;
}

}  // namespace publish
