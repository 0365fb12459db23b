/*
 * Creates the speed-test log category on first use, enabled from info level up.
 */
#include "platform/SystemLog.h"

namespace corvane {

const QLoggingCategory& SystemLog::speedTest() {
  static const QLoggingCategory category("com.velmora.corvane.SpeedTest", QtInfoMsg);
  return category;
}

}  // namespace corvane
