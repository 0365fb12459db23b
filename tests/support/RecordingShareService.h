#pragma once

#include <QList>
#include <QString>

#include "platform/ShareService.h"

namespace corvane::test {

// Records every share; `accepts` scripts the desktop's answer, `offered` the targets listed.
class RecordingShareService final : public ShareService {
 public:
  struct Share {
    Target target;
    QString text;
    QString subject;
  };

  QList<Target> targets() const override { return offered; }
  bool share(Target target, const QString& text, const QString& subject = {}) override {
    shared.append(Share{target, text, subject});
    return accepts;
  }

  QList<Share> shared;
  QList<Target> offered{Target::copy, Target::email};
  bool accepts = true;
};

}  // namespace corvane::test
