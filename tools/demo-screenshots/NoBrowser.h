#pragma once

#include <QUrl>

#include "platform/UrlOpener.h"

namespace corvane::shots {

// A screenshot run opens no browser.
class NoBrowser final : public UrlOpener {
 public:
  bool openUrl(const QUrl& url) override;
};

}  // namespace corvane::shots
