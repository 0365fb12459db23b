#pragma once

#include <QString>
#include <QStringList>

#include "platform/Clipboard.h"

namespace corvane::test {

// A clipboard in memory that records every text put on it.
class RecordingClipboard final : public Clipboard {
 public:
  void setText(const QString& text) override {
    copied.append(text);
    current = text;
  }
  QString text() const override { return current; }

  QStringList copied;
  QString current;
};

}  // namespace corvane::test
