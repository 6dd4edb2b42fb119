#ifndef TARNWELL_TESTS_SUPPORT_TEST_SITE_H_
#define TARNWELL_TESTS_SUPPORT_TEST_SITE_H_

#include <memory>
#include <string>
#include <vector>

#include "site/build_site.h"
#include "tests/support/fake_file_system.h"
#include "tests/support/recording_host.h"

namespace site {

// A site on the fake disk, with templates and pages small enough that a
// whole output page can be spelled out: each template holds its own name and
// each page's body is its file name.
struct TestSite {
  TestSite() {
    for (const char* name : {"header.html", "article.html", "footer.html",
                             "index-b4.html", "index-after.html"}) {
      fs_.AddFile(std::string("./templates/") + name, name);
    }
  }

  void AddPage(const std::string& category, const std::string& name,
               const std::string& title) {
    fs_.AddFile("./input/" + category + "/" + name,
                "<title>" + title + "</title><body>" + name + "</body>");
  }

  // Runs a build with a fresh host, as a click would, and returns it.
  RecordingHost& Build() {
    host_ = std::make_unique<RecordingHost>();
    BuildSite(*host_, fs_, [] { return CalendarDate{2024, 3, 5}; });
    return *host_;
  }

  std::vector<std::string> Log() const { return host_->log_; }

  FakeFileSystem fs_;
  std::unique_ptr<RecordingHost> host_;
};

}  // namespace site

#endif  // TARNWELL_TESTS_SUPPORT_TEST_SITE_H_
