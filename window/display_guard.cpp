#include "window/display_guard.h"

#include <unistd.h>

#include <QByteArray>
#include <QMessageLogContext>
#include <QString>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};

// The guard's state; it lives on the main thread while QApplication is made.
QtMessageHandler previous_handler = nullptr;
std::vector<HeldMessage> held_messages;

bool IsPlatformMessage(const QMessageLogContext& context) {
  return context.category != nullptr &&
         std::strncmp(context.category, "qt.qpa.", 7) == 0;
}

// Qt's fatal message when no platform plugin could be started; other fatal
// errors are not the guard's business.
bool IsNoPlatformFatal(const QString& text) {
  return text.contains(QLatin1String("platform plugin"));
}

[[noreturn]] void ExitWithoutDisplay(const QString& fatal_text) {
  // The first platform warning says why ("could not connect to display");
  // without one, the fatal message's first line.
  const QString reason =
      (held_messages.empty() ? fatal_text.section(QLatin1Char('\n'), 0, 0)
                             : held_messages.front().text)
          .simplified();
  const QByteArray text =
      QStringLiteral(
          "tarnwell: cannot open a display (%1)\n"
          "tarnwell: to build the site in a terminal, run tarnwell-build in "
          "its folder, or tarnwell-build -C DIR\n")
          .arg(reason)
          .toLocal8Bit();
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
  std::fflush(stderr);
  // Qt is half made: nothing may run at exit.
  _exit(DisplayGuard::kNoDisplayStatus);
}

void GuardHandler(QtMsgType type, const QMessageLogContext& context,
                  const QString& text) {
  if (type == QtFatalMsg && IsNoPlatformFatal(text)) ExitWithoutDisplay(text);
  if (type != QtFatalMsg && IsPlatformMessage(context)) {
    held_messages.push_back({type, context.category, text});
    return;
  }
  previous_handler(type, context, text);
}

}  // namespace

DisplayGuard::DisplayGuard() : previous_(qInstallMessageHandler(GuardHandler)) {
  previous_handler = previous_;
}

DisplayGuard::~DisplayGuard() {
  qInstallMessageHandler(previous_);
  for (const HeldMessage& message : held_messages) {
    const QMessageLogContext context(nullptr, 0, nullptr,
                                     message.category.c_str());
    previous_(message.type, context, message.text);
  }
  held_messages.clear();
  previous_handler = nullptr;
}
