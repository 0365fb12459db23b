/*
 * Keeps the alerts in a first-in, first-out queue whose front entry is the one on screen. New
 * alerts join at the back; an answer, a withdrawal or the end of the owner takes one out through
 * removeAt, which signals a change only when the front entry went. The keyboard answers merely
 * pick a button index and pass it to choose. Tickets identify entries because positions shift as
 * others leave.
 */
#include "ui/AlertCenter.h"

#include <QVariantMap>

namespace corvane {

namespace {

QString roleName(AlertCenter::Role role) {
  switch (role) {
    case AlertCenter::Role::cancel:
      return QStringLiteral("cancel");
    case AlertCenter::Role::destructive:
      return QStringLiteral("destructive");
    case AlertCenter::Role::standard:
      break;
  }
  return QStringLiteral("standard");
}

// Any other text, including that of a missing role property, gives a standard button.
AlertCenter::Role roleFromName(const QString& name) {
  if (name == QLatin1String("cancel")) return AlertCenter::Role::cancel;
  if (name == QLatin1String("destructive")) return AlertCenter::Role::destructive;
  return AlertCenter::Role::standard;
}

}  // namespace

AlertCenter::AlertCenter(QObject* parent) : QObject(parent) {}

AlertCenter::~AlertCenter() {
  // queue_ is gone before the QObject base would drop these connections itself, and withdraw walks
  // queue_.
  for (const Entry& entry : queue_) disconnect(entry.ownerWatch);
}

int AlertCenter::present(Alert alert, QObject* owner) {
  Entry entry;
  entry.ticket = nextTicket_++;
  entry.alert = std::move(alert);
  if (owner) {
    entry.owner = owner;
    entry.ownerWatch = connect(owner, &QObject::destroyed, this,
                               [this, ticket = entry.ticket] { withdraw(ticket); });
  }
  const int ticket = entry.ticket;
  queue_.append(std::move(entry));
  // A size of 1 means the queue was empty and this alert is now shown; behind another one it waits
  // and nothing visible changes.
  if (queue_.size() == 1) emit currentChanged();
  return ticket;
}

int AlertCenter::show(const QString& name, const QString& title, const QString& message,
                      const QJSValue& buttons, QObject* owner) {
  Alert alert{name, title, message, {}};
  // A value without a length, such as undefined, counts as 0 and gives an alert without buttons.
  const int count = buttons.property(QStringLiteral("length")).toInt();
  for (int i = 0; i < count; ++i) {
    const QJSValue spec = buttons.property(static_cast<quint32>(i));
    Button button;
    button.title = spec.property(QStringLiteral("title")).toString();
    button.name = spec.property(QStringLiteral("name")).toString();
    button.role = roleFromName(spec.property(QStringLiteral("role")).toString());
    const QJSValue action = spec.property(QStringLiteral("action"));
    if (action.isCallable()) {
      button.action = [action]() mutable { action.call(); };
    }
    alert.buttons.append(std::move(button));
  }
  return present(std::move(alert), owner);
}

void AlertCenter::withdraw(int ticket) {
  for (qsizetype i = 0; i < queue_.size(); ++i) {
    if (queue_[i].ticket == ticket) {
      removeAt(i);
      return;
    }
  }
}

// With three alerts queued, removing index 1 leaves the shown one in place and emits nothing;
// removing index 0 brings up the next, or none.
void AlertCenter::removeAt(qsizetype index) {
  disconnect(queue_[index].ownerWatch);
  queue_.removeAt(index);
  if (index == 0) emit currentChanged();
}

void AlertCenter::choose(int index) {
  if (queue_.isEmpty()) return;
  const QList<Button>& buttons = queue_.first().alert.buttons;
  if (index < 0 || index >= buttons.size()) return;
  // The action may present the next alert or destroy the presenting screen: the alert is gone
  // first, and the action is a copy.
  const std::function<void()> action = buttons[index].action;
  // From here on `buttons` refers to a removed entry and must not be read.
  removeAt(0);
  if (action) action();
}

void AlertCenter::cancel() {
  if (queue_.isEmpty()) return;
  const QList<Button>& buttons = queue_.first().alert.buttons;
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    if (buttons[i].role == Role::cancel) {
      // choose removes the alert that `buttons` belongs to, so the loop has to end here.
      choose(static_cast<int>(i));
      return;
    }
  }
  if (buttons.size() == 1) choose(0);
}

// For the buttons Cancel and Delete this picks index 1: a destructive button counts as the
// confirming one.
void AlertCenter::confirm() {
  if (queue_.isEmpty()) return;
  const QList<Button>& buttons = queue_.first().alert.buttons;
  for (qsizetype i = 0; i < buttons.size(); ++i) {
    if (buttons[i].role != Role::cancel) {
      choose(static_cast<int>(i));
      return;
    }
  }
  if (!buttons.isEmpty()) choose(0);
}

QString AlertCenter::name() const { return queue_.isEmpty() ? QString() : current().name; }
QString AlertCenter::title() const { return queue_.isEmpty() ? QString() : current().title; }
QString AlertCenter::message() const { return queue_.isEmpty() ? QString() : current().message; }

// Actions stay on this side. QML answers with an index, so the order here must match the alert's
// own button list.
QVariantList AlertCenter::buttonsForQml() const {
  QVariantList result;
  if (queue_.isEmpty()) return result;
  for (const Button& button : current().buttons) {
    result.append(QVariantMap{{QStringLiteral("title"), button.title},
                              {QStringLiteral("name"), button.name},
                              {QStringLiteral("role"), roleName(button.role)}});
  }
  return result;
}

}  // namespace corvane
