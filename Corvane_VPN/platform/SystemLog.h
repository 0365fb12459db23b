#pragma once

#include <QLoggingCategory>

namespace corvane {

// The categories of the system log. A category is named "<subsystem>.<category>" so that
// QT_LOGGING_RULES can pick one out, e.g. "com.velmora.corvane.SpeedTest.info=true".
// Use them with the qC* macros: qCInfo(SystemLog::speedTest) << ...
class SystemLog final {
 public:
  SystemLog() = delete;

  // Speed test and latency measurement.
  static const QLoggingCategory& speedTest();
};

}  // namespace corvane
