#ifndef TARNWELL_PREVIEW_LIVE_RELOAD_H_
#define TARNWELL_PREVIEW_LIVE_RELOAD_H_

#include <string>
#include <string_view>

namespace preview {

// The address of the event stream that the reload script listens on. It
// sends "reload" when a build completes, "stylesheets" instead when it
// changed nothing but stylesheets, and "build-error" with the message as its
// data when one fails or stops.
inline constexpr std::string_view kEventsPath = "/__tarnwell/events";

// The script that every served HTML page gets: it reloads the page on
// "reload", loads the page's own stylesheets again on "stylesheets", and
// shows a "build-error" message over the page.
std::string_view ReloadScript();

// `html` with the reload script before its last "</body>" (in any letter
// case), or at its end when it has none. Nothing else changes.
std::string WithReloadScript(std::string_view html);

// The same, in `html` itself: a page is never held twice.
void AddReloadScript(std::string& html);

}  // namespace preview

#endif  // TARNWELL_PREVIEW_LIVE_RELOAD_H_
