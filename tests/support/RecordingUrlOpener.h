#pragma once

#include <QList>
#include <QUrl>

#include "platform/UrlOpener.h"

namespace corvane::test {

// Records every address it is asked to open; `accepts` scripts the desktop's answer.
class RecordingUrlOpener final : public UrlOpener {
 public:
  bool openUrl(const QUrl& url) override {
    opened.append(url);
    return accepts;
  }
  QList<QUrl> opened;
  bool accepts = true;
};

}  // namespace corvane::test
