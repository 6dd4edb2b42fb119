/*
 * Writes a finding as compact JSON through Qt, with null for a missing line or target but no
 * "status" key at all when the status is empty.
 */
#include "check/finding_json.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace check {
namespace {

// The size is passed along, so a NUL byte inside the text does not end it early.
QJsonValue Text(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::string FindingJson(const Finding& finding) {
  QJsonObject object;
  object.insert("file", Text(finding.path));
  object.insert("line", finding.line == 0
                            ? QJsonValue(QJsonValue::Null)
                            : QJsonValue(static_cast<qint64>(finding.line)));
  object.insert("kind", Text(finding.kind));
  object.insert("message", Text(finding.message));
  object.insert("target", finding.target.empty() ? QJsonValue(QJsonValue::Null)
                                                 : Text(finding.target));
  if (!finding.status.empty()) object.insert("status", Text(finding.status));
  // QJsonObject sorts its keys, so the order of the inserts above does not matter.
  return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace check
