#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace corvane {

class Clipboard;
class UrlOpener;

// Offers a text to the ways of sharing the desktop has: a copy to the clipboard, or a new e-mail
// in the user's mail program.
class ShareService {
 public:
  enum class Target { copy, email };

  virtual ~ShareService() = default;
  // The ways offered, in the order a share menu lists them.
  virtual QList<Target> targets() const = 0;
  // Hands `text` to `target`; an e-mail draft also carries `subject`. Returns whether the desktop
  // took it; it never waits for the user to send anything.
  virtual bool share(Target target, const QString& text, const QString& subject = {}) = 0;
};

// Copies through the clipboard and drafts e-mails as "mailto:" addresses opened by the desktop.
class DesktopShareService final : public ShareService {
 public:
  // Both must outlive this object.
  DesktopShareService(Clipboard& clipboard, UrlOpener& urlOpener);

  QList<Target> targets() const override;
  bool share(Target target, const QString& text, const QString& subject = {}) override;

  // The draft's address: no recipient; subject and body percent-encoded as query items, so that
  // nothing in the text can add a header or a recipient.
  static QUrl emailDraftURL(const QString& text, const QString& subject);

 private:
  Clipboard& clipboard_;
  UrlOpener& urlOpener_;
};

}  // namespace corvane
