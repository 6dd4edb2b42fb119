#include "preview/live_reload.h"

#include <algorithm>
#include <cctype>

namespace preview {

namespace {

// The browser reconnects a stream that broke by itself, but gives up for
// good on an answer that is no event stream (a server stopping midway, a
// proxy's error): the script then opens a new one, waiting longer after
// each failure, up to half a minute.
constexpr std::string_view kScript =
    "<script>/* tarnwell live preview */(() => {\n"
    "  let box = null;\n"
    "  let delay = 1000;\n"
    // Each stylesheet of the site is loaded anew beside the old one, which
    // goes once the new one applies: the page keeps its place and state.
    "  const swapStylesheets = () => {\n"
    "    if (box) { box.remove(); box = null; }\n"
    "    for (const link of document.querySelectorAll("
    "'link[rel~=\"stylesheet\" i]')) {\n"
    "      const url = new URL(link.href, location.href);\n"
    "      if (url.origin !== location.origin) continue;\n"
    "      url.searchParams.set(\"tarnwell-reload\", Date.now());\n"
    "      const fresh = link.cloneNode();\n"
    "      fresh.href = url.href;\n"
    "      const drop = () => link.remove();\n"
    "      fresh.addEventListener(\"load\", drop);\n"
    "      fresh.addEventListener(\"error\", drop);\n"
    "      link.after(fresh);\n"
    "    }\n"
    "  };\n"
    "  const listen = () => {\n"
    "    const events = new EventSource(\"/__tarnwell/events\");\n"
    "    events.addEventListener(\"open\", () => { delay = 1000; });\n"
    "    events.addEventListener(\"error\", () => {\n"
    "      if (events.readyState !== EventSource.CLOSED) return;\n"
    "      setTimeout(listen, delay);\n"
    "      delay = Math.min(delay * 2, 30000);\n"
    "    });\n"
    "    events.addEventListener(\"reload\", () => location.reload());\n"
    "    events.addEventListener(\"stylesheets\", swapStylesheets);\n"
    "    events.addEventListener(\"build-error\", (event) => {\n"
    "      if (!box) {\n"
    "        box = document.createElement(\"pre\");\n"
    "        box.id = \"tarnwell-build-error\";\n"
    "        box.style.cssText = \"position:fixed;left:0;right:0;bottom:0;"
    "z-index:2147483647;margin:0;padding:1em;max-height:50vh;overflow:auto;"
    "white-space:pre-wrap;font:14px/1.4 monospace;color:#7a0000;"
    "background:#fff0f0;border-top:3px solid #c00\";\n"
    "        document.documentElement.appendChild(box);\n"
    "      }\n"
    "      box.textContent = \"tarnwell-build: \" + event.data;\n"
    "    });\n"
    "  };\n"
    "  listen();\n"
    "})();</script>\n";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](unsigned char x, unsigned char y) {
                      return std::tolower(x) == std::tolower(y);
                    });
}

}  // namespace

std::string_view ReloadScript() { return kScript; }

namespace {

// Where the script goes: before the last "</body>", or at the end.
std::size_t ScriptPlace(std::string_view html) {
  constexpr std::string_view kBodyEnd = "</body>";
  for (std::size_t i = html.size(); i >= kBodyEnd.size(); --i) {
    const std::size_t start = i - kBodyEnd.size();
    if (EqualsIgnoringCase(html.substr(start, kBodyEnd.size()), kBodyEnd)) {
      return start;
    }
  }
  return html.size();
}

}  // namespace

std::string WithReloadScript(std::string_view html) {
  std::string served(html);
  AddReloadScript(served);
  return served;
}

void AddReloadScript(std::string& html) {
  html.insert(ScriptPlace(html), kScript);
}

}  // namespace preview
