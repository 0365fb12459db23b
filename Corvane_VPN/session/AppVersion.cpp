/*
 * Builds the version text: the form without arguments feeds the build's constants to the other
 * one, which holds the format.
 */
#include "session/AppVersion.h"

#include "support/BuildConfig.h"

namespace corvane {

QString appVersionDisplayString() {
  return appVersionDisplayString(QString::fromUtf8(build::kAppVersion),
                                 QString::fromUtf8(build::kBuildNumber));
}

QString appVersionDisplayString(const std::optional<QString>& version,
                                const std::optional<QString>& build) {
  const QString shortVersion = version.value_or(QStringLiteral("1.0"));
  if (!build || build->isEmpty()) return shortVersion;
  // The two-argument arg() fills both places in one pass, so a "%2" inside the version text stays
  // as it is.
  return QStringLiteral("%1 (%2)").arg(shortVersion, *build);
}

}  // namespace corvane
