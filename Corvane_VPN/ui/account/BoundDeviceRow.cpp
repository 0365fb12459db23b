/*
 * Derives the icon and texts of one device row from the device's optional fields, keeping no
 * state. The platform is compared in lower case, and whatever is neither Mac nor Android falls
 * back to the phone wording. The detail line builds on the other texts and drops the parts that
 * are missing.
 */
#include "ui/account/BoundDeviceRow.h"

#include <QRegularExpression>
#include <QStringList>

namespace corvane {

namespace {

// A missing platform becomes empty text, which matches none of the known names.
QString lowerPlatform(const BoundDevice& device) {
  return device.platform.value_or(QString()).toLower();
}

bool isMac(const BoundDevice& device) {
  const QString platform = lowerPlatform(device);
  return platform == QLatin1String("macos") || platform == QLatin1String("mac");
}

}  // namespace

QString BoundDeviceRow::platformIcon(const BoundDevice& device) {
  if (isMac(device)) {
    return device.current ? QStringLiteral("desktopcomputer.and.macbook")
                          : QStringLiteral("desktopcomputer");
  }
  return device.current ? QStringLiteral("iphone.gen3.circle.fill")
                        : QStringLiteral("iphone.gen3.circle");
}

QString BoundDeviceRow::platformName(const BoundDevice& device) {
  if (!device.platform) return QStringLiteral("iOS");
  if (isMac(device)) return QStringLiteral("macOS");
  if (lowerPlatform(device) == QLatin1String("android")) return QStringLiteral("Android");
  // Peers rely on every other platform reading as a phone.
  return QStringLiteral("iOS");
}

std::optional<QString> BoundDeviceRow::osVersionText(const BoundDevice& device) {
  if (!device.osVersion) return std::nullopt;
  QString text = device.osVersion->trimmed();
  if (text.isEmpty()) return std::nullopt;
  // Also takes the blanks before the bracket, so none are left behind.
  static const QRegularExpression build(QStringLiteral(R"(\s*\(Build\s+[^)]+\))"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  static const QRegularExpression prefix(
      QStringLiteral(R"(^(macOS|iOS|Android)(\s+Version)?\s+)"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  // The build suffix goes first because the prefix only matches when blanks follow it. "iOS (Build
  // 21A)" becomes "iOS" and stays so; in the other order nothing would be left.
  text.remove(build);
  text.remove(prefix);
  return text.trimmed();
}

std::optional<QString> BoundDeviceRow::detailLine(const BoundDevice& device) {
  QStringList parts{platformName(device)};
  if (const auto os = osVersionText(device)) parts.append(*os);
  if (device.appVersion) parts.append(QStringLiteral("App ") + *device.appVersion);
  // Drops a version that cleaning left empty, which would otherwise show as a doubled separator. A
  // full line reads "macOS / 14.2 / App 1.0".
  parts.removeIf([](const QString& part) { return part.isEmpty(); });
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QStringLiteral(" / "));
}

}  // namespace corvane
