#ifndef TARNWELL_CONSOLE_BROWSER_H_
#define TARNWELL_CONSOLE_BROWSER_H_

#include <functional>
#include <future>
#include <string>

namespace console {

// Opens `target` (a page's path or an address) in the desktop's browser
// with xdg-open and returns without waiting for it: xdg-open may run as
// long as the browser it starts. When xdg-open cannot be started or ends in
// failure, `report_failure` hears why (such as "xdg-open was not found", or
// the last line xdg-open wrote on standard error), on a thread of its own.
// The future is ready once xdg-open has ended and any report was made.
std::shared_future<void> OpenInBrowser(
    const std::string& target,
    std::function<void(const std::string& reason)> report_failure);

}  // namespace console

#endif  // TARNWELL_CONSOLE_BROWSER_H_
