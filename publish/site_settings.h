#ifndef TARNWELL_PUBLISH_SITE_SETTINGS_H_
#define TARNWELL_PUBLISH_SITE_SETTINGS_H_

// The site's settings file, tarnwell.toml: where the site is published and
// what the sitemap and the feed say about it.

#include <string>
#include <string_view>
#include <vector>

namespace publish {

// Where the build writes each page: kFlat, every page at the top of
// output/ under its file name, each folder of input/ a category; kFolders,
// every page at its own path below input/, at any depth, mirrored in
// output/.
enum class Layout { kFlat, kFolders };

struct SiteSettings {
  // An absolute http(s) address ending in "/". Empty (a settings file with
  // everything commented out) writes neither file.
  std::string url;
  std::string title;   // the feed's title; empty: the site folder's name
  std::string author;  // the feed's author; empty: the feed's title
  int entries = 20;    // pages in the feed; 0 writes no feed
  bool sitemap = true;
  Layout layout = Layout::kFlat;
  // The kinds of --check finding the site switches off ([check] skip),
  // each with its line; the check knows which kinds there are.
  struct SkippedKind {
    std::string kind;
    unsigned line = 0;
    bool operator==(const SkippedKind&) const = default;
  };
  std::vector<SkippedKind> check_skip = {};
  // Where --publish sends output/: [publish] (the target named "") and
  // [publish.NAME].
  struct PublishTarget {
    std::string name;  // "" for [publish] itself
    // "sftp://", "ftp://", "ftps://" (TLS asked for on the FTP port) or
    // "file://", ending in "/"; never a password.
    std::string to;
    int max_deletes = 256;  // a run that would delete more is refused
    bool insecure = false;  // ftp:// sends its password in the clear
    int timeout = 30;       // seconds a server may stay silent
    std::string ca_file;    // a certificate to trust for ftps:// and sftp://
    unsigned line = 0;      // of the table
    bool operator==(const PublishTarget&) const = default;
  };
  std::vector<PublishTarget> publish_targets = {};
  // How --check --external asks other sites for the pages the site links
  // to ([check] external and the keys beside it).
  struct ExternalCheck {
    bool enabled = false;      // external: check them on every --check
    int per_host = 2;          // requests at once to one host
    int interval_ms = 100;     // pause before a host's next request
    int connections = 64;      // open connections, all hosts together
    int timeout = 20;          // seconds one request may take
    int total_timeout = 900;   // seconds the whole check may take
    int retries = 2;           // more tries of a request the host rations
    int retry_after_max = 60;  // seconds of a host's Retry-After honoured
    int cache_age = 24;        // hours a result is kept; 0 keeps none
    std::vector<std::string> exclude = {};  // patterns of URLs not checked
    bool include_private = false;  // also check loopback and private hosts
    bool operator==(const ExternalCheck&) const = default;
  };
  ExternalCheck external_check = {};

  bool WritesFeed() const { return !url.empty() && entries > 0; }
  bool WritesSitemap() const { return !url.empty() && sitemap; }
};

// One thing wrong in the settings file, at the line where it is mended.
struct SettingsProblem {
  unsigned line = 0;  // from 1
  std::string key;    // "site.url"; empty for a syntax error
  std::string message;
  bool operator==(const SettingsProblem&) const = default;
};

struct ParsedSettings {
  SiteSettings settings;
  std::vector<SettingsProblem> problems;  // in line order; empty when valid
};

// Reads the settings file's text. A syntax error gives that one problem;
// otherwise each unknown key, value of the wrong kind or out of range, and a
// url that is not an absolute http:// or https:// address ending in "/" (or
// missing while the file turns the sitemap or the feed on) is a problem of
// its own.
ParsedSettings ParseSiteSettings(std::string_view text);

// "tarnwell.toml:3: site.url: must be ...", as the build's error and the
// checker's finding show a problem of the file named `file_name`.
std::string ProblemText(const SettingsProblem& problem,
                        std::string_view file_name);

}  // namespace publish

#endif  // TARNWELL_PUBLISH_SITE_SETTINGS_H_
