/*
 * Passes addresses to Qt's desktop services and returns their answer unchanged.
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>

namespace corvane {

bool DesktopUrlOpener::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

}  // namespace corvane
