#include "locale/locale_time_settings.h"

#include <vector>

#include <QLocale>
#include <QString>

namespace {

// One piece of a Qt time format: a field token such as "hh", "AP" or "t",
// or literal text between tokens (quotes already removed).
struct Piece {
  bool literal;
  QString text;
};

bool IsTokenLetter(QChar c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Splits `format` as QLocale::toString reads it: quoted text is literal
// ('' is a quote), runs of one letter are tokens, an "a" or "A" takes a
// following "p" or "P" into the AM/PM token, and anything else is literal.
std::vector<Piece> SplitFormat(const QString& format) {
  std::vector<Piece> pieces;
  auto add_literal = [&pieces](const QString& text) {
    if (!pieces.empty() && pieces.back().literal) {
      pieces.back().text += text;
    } else {
      pieces.push_back({true, text});
    }
  };
  qsizetype i = 0;
  while (i < format.size()) {
    const QChar c = format[i];
    if (c == u'\'') {
      if (i + 1 < format.size() && format[i + 1] == u'\'') {
        add_literal(QStringLiteral("'"));
        i += 2;
        continue;
      }
      const qsizetype end = format.indexOf(u'\'', i + 1);
      const qsizetype stop = end < 0 ? format.size() : end;
      add_literal(format.mid(i + 1, stop - i - 1));
      i = stop + 1;
    } else if (c == u'a' || c == u'A') {
      const bool pair = i + 1 < format.size() &&
                        (format[i + 1] == u'p' || format[i + 1] == u'P');
      pieces.push_back({false, format.mid(i, pair ? 2 : 1)});
      i += pair ? 2 : 1;
    } else if (IsTokenLetter(c)) {
      qsizetype end = i;
      while (end < format.size() && format[end] == c) ++end;
      pieces.push_back({false, format.mid(i, end - i)});
      i = end;
    } else {
      add_literal(QString(c));
      ++i;
    }
  }
  return pieces;
}

// The designator as the AM/PM token writes it: "AP"/"A" in upper case,
// "ap"/"a" in lower case, "aP"/"Ap" as the locale spells it.
std::string Designator(const QString& token, const QString& text) {
  if (token == u"AP" || token == u"A") return text.toUpper().toStdString();
  if (token == u"ap" || token == u"a") return text.toLower().toStdString();
  return text.toStdString();
}

// A separator is one punctuation mark or symbol; a text holding a letter
// or digit, or starting with a blank, is a unit ("시 ", " h ") instead.
bool IsSeparator(const QString& between) {
  if (between.isEmpty() || between[0].isSpace()) return false;
  for (QChar c : between) {
    if (c.isLetterOrNumber()) return false;
  }
  return true;
}

}  // namespace

site::TimeSettings TimeSettingsFor(const QLocale& locale) {
  const std::vector<Piece> pieces =
      SplitFormat(locale.timeFormat(QLocale::LongFormat));

  int hour = -1;
  int minute = -1;
  int designator = -1;
  for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
    if (pieces[i].literal) continue;
    const QChar letter = pieces[i].text[0];
    if (hour < 0 && (letter == u'h' || letter == u'H')) {
      hour = i;
    } else if (hour >= 0 && minute < 0 && letter == u'm') {
      minute = i;
    } else if (designator < 0 && (letter == u'a' || letter == u'A')) {
      designator = i;
    }
  }

  site::TimeSettings settings;
  if (hour >= 0) {
    const QString& token = pieces[hour].text;
    settings.hour_leading_zero = token.size() >= 2;
    settings.clock_24h = token[0] == u'H' || designator < 0;
    settings.designator_before = designator >= 0 && designator < hour;
  }
  const QString ap = designator >= 0 ? pieces[designator].text
                                     : QStringLiteral("Ap");
  if (!locale.amText().isEmpty()) settings.am = Designator(ap, locale.amText());
  if (!locale.pmText().isEmpty()) settings.pm = Designator(ap, locale.pmText());
  if (minute >= 0) {
    QString between;
    for (int i = hour + 1; i < minute; ++i) between += pieces[i].text;
    if (IsSeparator(between)) {
      settings.separator = QString(between[0]).toStdString();
    }
  }
  return settings;
}
