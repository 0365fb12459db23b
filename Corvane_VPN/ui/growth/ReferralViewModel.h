#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <chrono>
#include <optional>

#include "ui/growth/ReferralHistoryModel.h"

namespace corvane {

class AppSession;
class AppSettings;
class Clipboard;
class Delay;
class ShareService;

// The referral tab for one visit: the section picker, the bind field, the copy feedback and the
// texts of the code card, figures and history, all read from AppSession. Made when the tab is
// shown and dropped when it is left, so every visit starts on the overview with an empty field
// and loads the overview again.
class ReferralViewModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY changed)
  // "overview" or "activity".
  Q_PROPERTY(QString section READ section WRITE setSection NOTIFY changed)
  // What the scroll area holds: "signedOut", "overview", "loading", "error" or "activity".
  Q_PROPERTY(QString content READ content NOTIFY changed)
  Q_PROPERTY(QString errorStateText READ errorStateText NOTIFY changed)
  Q_PROPERTY(bool hasOverview READ hasOverview NOTIFY changed)
  // The own code as the service sent it (copied and shared) and in display form.
  Q_PROPERTY(QString referralCode READ referralCode NOTIFY changed)
  Q_PROPERTY(QString displayCode READ displayCode NOTIFY changed)
  Q_PROPERTY(QString shareText READ shareText NOTIFY changed)
  // The ways the share menu offers: "copy", "email".
  Q_PROPERTY(QStringList shareTargets READ shareTargets CONSTANT)
  Q_PROPERTY(bool didCopy READ didCopy NOTIFY changed)
  Q_PROPERTY(bool isBound READ isBound NOTIFY changed)
  Q_PROPERTY(QString invitedWithText READ invitedWithText NOTIFY changed)
  Q_PROPERTY(QString codeInput READ codeInput WRITE setCodeInput NOTIFY changed)
  Q_PROPERTY(bool isBindEnabled READ isBindEnabled NOTIFY changed)
  Q_PROPERTY(bool isBindingReferral READ isBindingReferral NOTIFY changed)
  // The bind card's error line: its own message first, else the session's; "" for none.
  Q_PROPERTY(QString bindErrorText READ bindErrorText NOTIFY changed)
  // [{title, value}] for the three tiles; empty without an overview.
  Q_PROPERTY(QVariantList stats READ stats NOTIFY changed)
  Q_PROPERTY(QString totalRewardsText READ totalRewardsText NOTIFY changed)
  Q_PROPERTY(corvane::ReferralHistoryModel* history READ history CONSTANT)
  Q_PROPERTY(bool hasMoreHistory READ hasMoreHistory NOTIFY changed)
  Q_PROPERTY(bool isLoadingHistory READ isLoadingHistory NOTIFY changed)

 public:
  static constexpr std::chrono::milliseconds kCopyFeedback{1100};

  // Every reference outlives the model. `timeZoneID` names the zone of the reward dates (IANA);
  // empty for the device's zone.
  ReferralViewModel(AppSession& session, AppSettings& settings, Clipboard& clipboard,
                    ShareService& share, Delay& delay, QByteArray timeZoneID = QByteArray(),
                    QObject* parent = nullptr);
  ~ReferralViewModel() override;
  Q_DISABLE_COPY_MOVE(ReferralViewModel)

  bool isSignedIn() const;
  QString section() const { return section_; }
  void setSection(const QString& section);
  QString content() const;
  QString errorStateText() const;
  bool hasOverview() const;
  QString referralCode() const;
  QString displayCode() const;
  QString shareText() const;
  QStringList shareTargets() const;
  bool didCopy() const { return didCopy_; }
  bool isBound() const;
  QString invitedWithText() const;
  QString codeInput() const { return codeInput_; }
  // Keeps the text in display form and clears the card's own error.
  void setCodeInput(const QString& text);
  bool isBindEnabled() const;
  bool isBindingReferral() const;
  QString bindErrorText() const;
  QVariantList stats() const;
  QString totalRewardsText() const;
  ReferralHistoryModel* history() { return &history_; }
  bool hasMoreHistory() const;
  bool isLoadingHistory() const;

  // The screen is shown: signed in, the overview loads; signed out, the picker goes back to the
  // overview and the field empties. Runs again at every change of the sign-in state.
  Q_INVOKABLE void appeared();
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void loadMore();
  Q_INVOKABLE void copyCode();
  // Hands the share text to one of `shareTargets`.
  Q_INVOKABLE void share(const QString& target);
  // Binds the field's code when it is complete; otherwise shows the card's own error.
  Q_INVOKABLE void bind();

 signals:
  void changed();

 private:
  void sessionChanged();
  void setDidCopy(bool copied);
  void setLocalError(std::optional<QString> error);
  static QCoro::Task<void> runBind(QPointer<ReferralViewModel> self, AppSession* session,
                                   QString code);
  static QCoro::Task<void> endCopyFeedback(QPointer<ReferralViewModel> self, Delay* delay);

  AppSession& session_;
  AppSettings& settings_;
  Clipboard& clipboard_;
  ShareService& share_;
  Delay& delay_;
  ReferralHistoryModel history_;
  QString section_ = QStringLiteral("overview");
  QString codeInput_;
  std::optional<QString> localError_;
  bool didCopy_ = false;
  bool hasAppeared_ = false;
  bool wasSignedIn_ = false;
};

}  // namespace corvane
