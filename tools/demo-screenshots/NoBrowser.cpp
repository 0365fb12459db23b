/*
 * Logs the address and reports success, so the app carries on as if a browser had opened.
 */
#include "NoBrowser.h"

#include <QtGlobal>

namespace corvane::shots {

bool NoBrowser::openUrl(const QUrl& url) {
  qInfo("would open %s", qPrintable(url.toString()));
  return true;
}

}  // namespace corvane::shots
