#pragma once

#include <QUrl>

namespace corvane {

// Opens web pages and system pages outside the application.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Returns whether the desktop accepted the address; it never waits for the opened page.
  virtual bool openUrl(const QUrl& url) = 0;
};

// Hands addresses to the desktop's default handlers.
class DesktopUrlOpener final : public UrlOpener {
 public:
  bool openUrl(const QUrl& url) override;
};

}  // namespace corvane
