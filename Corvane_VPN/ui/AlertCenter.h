#pragma once

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <functional>

namespace corvane {

// The popover's alerts, one on screen at a time: a title, an optional message and one or two
// buttons. The root view's alert host (AlertHost.qml) shows the current one modally above
// everything, tab bar and settings button included. Screens present alerts here, from C++
// (`present`) or from QML (`show`, or an AlertBinding); an alert waits until those presented
// before it are answered, and goes away unanswered when the object that presented it is
// destroyed (its screen was left). Titles and texts arrive translated.
class AlertCenter final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isPresenting READ isPresenting NOTIFY currentChanged)
  // The shown alert's name; the host names its parts name + "Title", name + "Message" and
  // name + each button's name, so tests and screen readers find them.
  Q_PROPERTY(QString name READ name NOTIFY currentChanged)
  Q_PROPERTY(QString title READ title NOTIFY currentChanged)
  Q_PROPERTY(QString message READ message NOTIFY currentChanged)
  // [{title, name, role}] in the order shown; role is "standard", "cancel" or "destructive".
  Q_PROPERTY(QVariantList buttons READ buttonsForQml NOTIFY currentChanged)

 public:
  enum class Role { standard, cancel, destructive };
  struct Button {
    QString title;
    Role role = Role::standard;
    // Runs after the alert has closed; may be empty (the button only closes it).
    std::function<void()> action;
    QString name;
  };
  struct Alert {
    QString name;
    QString title;
    QString message;
    QList<Button> buttons;
  };

  explicit AlertCenter(QObject* parent = nullptr);
  ~AlertCenter() override;
  Q_DISABLE_COPY_MOVE(AlertCenter)

  // Queues `alert` (an alert without buttons gets none; give at least one) and returns its
  // ticket. When `owner` is given, its destruction withdraws the alert.
  int present(Alert alert, QObject* owner = nullptr);
  // QML: `buttons` is an array of {title, name, role, action}, `action` an optional function.
  Q_INVOKABLE int show(const QString& name, const QString& title, const QString& message,
                       const QJSValue& buttons, QObject* owner = nullptr);
  // Takes the alert away, shown or waiting, without running any action. Unknown tickets are
  // ignored.
  Q_INVOKABLE void withdraw(int ticket);

  // Answers the shown alert with its button at `index`: the alert closes, then the button's
  // action runs.
  Q_INVOKABLE void choose(int index);
  // Escape: the cancel button, else the only button. Nothing when neither exists.
  Q_INVOKABLE void cancel();
  // Return: the first button that is not the cancel button, else the cancel button.
  Q_INVOKABLE void confirm();

  bool isPresenting() const { return !queue_.isEmpty(); }
  // The shown alert; only while presenting.
  const Alert& current() const { return queue_.first().alert; }
  QString name() const;
  QString title() const;
  QString message() const;
  QVariantList buttonsForQml() const;

 signals:
  void currentChanged();

 private:
  struct Entry {
    int ticket = 0;
    Alert alert;
    QPointer<QObject> owner;
    QMetaObject::Connection ownerWatch;
  };

  void removeAt(qsizetype index);

  QList<Entry> queue_;
  int nextTicket_ = 1;
};

}  // namespace corvane
