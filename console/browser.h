#ifndef TARNWELL_CONSOLE_BROWSER_H_
#define TARNWELL_CONSOLE_BROWSER_H_

#include <string>

namespace console {

// Opens the page at `path` in the desktop's browser (xdg-open) and returns
// without waiting for it. Returns false when xdg-open cannot be started.
bool OpenInBrowser(const std::string& path);

}  // namespace console

#endif  // TARNWELL_CONSOLE_BROWSER_H_
