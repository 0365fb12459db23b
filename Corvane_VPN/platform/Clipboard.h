#pragma once

#include <QString>

namespace corvane {

// The desktop's clipboard for plain text (a device identifier, a referral code).
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Replaces whatever the clipboard holds with `text`, as plain text.
  virtual void setText(const QString& text) = 0;
  // The plain text the clipboard holds now; empty when it holds none.
  virtual QString text() const = 0;
};

// The application's clipboard (QClipboard). Needs a running QGuiApplication.
class SystemClipboard final : public Clipboard {
 public:
  void setText(const QString& text) override;
  QString text() const override;
};

}  // namespace corvane
