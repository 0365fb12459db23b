#pragma once

#include <QJsonObject>
#include <QString>

namespace corvane::provider {

// Why a start cannot run, as a short tag for the log, or empty when it can: every start option is
// present, "configContent" parses as a JSON object with the six top-level sections, and its
// "remote-node" outbound's "server" is the "protectedServerIP" option.
QString startProblem(const QJsonObject& options);

}  // namespace corvane::provider
