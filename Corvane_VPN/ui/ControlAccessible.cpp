#include "ui/ControlAccessible.h"

// Private Qt Quick classes: no compatibility promise between minor releases. The build stops on a
// Qt Quick other than the one these were tested with (CORVANE_QT_QUICK_MINOR_VERSION), and the
// package depends on that minor version only.
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickaccessibleattached_p.h>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquicktextinput_p.h>
#include <QtQuickTemplates2/private/qquickcombobox_p.h>

namespace corvane::ControlAccessible {

namespace {

// Qt Quick's interface of one control, amended as the header says.
class ControlItem final : public QAccessibleQuickItem {
 public:
  explicit ControlItem(QQuickItem* item);

  QAccessible::State state() const override;
  QAccessible::Role role() const override;
  QString text(QAccessible::Text kind) const override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;

 private:
  // Whether this is a text field whose text the screen does not show.
  bool hidesText() const;
  bool isSecret() const;
  // What a combo box shows as its choice; empty for every other control.
  QString shownChoice() const;
};

QAccessibleInterface* controlFactory(const QString& className, QObject* object) {
  // Every Qt Quick Controls control and every one-line text field (TextField).
  if (className != QLatin1String("QQuickControl") &&
      className != QLatin1String("QQuickTextInput")) {
    return nullptr;
  }
  auto* item = qobject_cast<QQuickItem*>(object);
  if (!item || !QQuickItemPrivate::get(item)->isAccessible) return nullptr;
  return new ControlItem(item);
}

ControlItem::ControlItem(QQuickItem* item) : QAccessibleQuickItem(item) {
  if (auto* box = qobject_cast<QQuickComboBox*>(item)) {
    // The name holds the choice, so a new choice is a new name. Qt keeps one interface per
    // item, so this is connected once.
    QObject::connect(box, &QQuickComboBox::displayTextChanged, box, [box] {
      QAccessibleEvent event(box, QAccessible::NameChanged);
      QAccessible::updateAccessibility(&event);
    });
  }
}

QAccessible::State ControlItem::state() const {
  QAccessible::State state = QAccessibleQuickItem::state();
  if (!item()->isEnabled()) {
    state.disabled = true;
    state.focusable = false;
  }
  if (qobject_cast<QQuickTextInput*>(item())) state.passwordEdit = isSecret();
  return state;
}

QAccessible::Role ControlItem::role() const {
  const QVariant declared = item()->property("accessibleRole");
  if (declared.isValid()) return QAccessible::Role(declared.toInt());
  return QAccessibleQuickItem::role();
}

bool ControlItem::isSecret() const {
  auto* input = qobject_cast<QQuickTextInput*>(item());
  if (!input) return false;
  if (input->echoMode() != QQuickTextInput::Normal) return true;
  const QQuickAccessibleAttached* attached = QQuickAccessibleAttached::attachedProperties(item());
  return attached && attached->state().passwordEdit;
}

bool ControlItem::hidesText() const {
  auto* input = qobject_cast<QQuickTextInput*>(item());
  return input && input->echoMode() != QQuickTextInput::Normal;
}

QString ControlItem::shownChoice() const {
  auto* box = qobject_cast<QQuickComboBox*>(item());
  return box ? box->displayText() : QString();
}

QString ControlItem::text(QAccessible::Text kind) const {
  if (kind == QAccessible::Name) {
    QString name = item()->property("accessibleName").toString();
    if (name.isEmpty()) name = QAccessibleQuickItem::text(kind);
    const QString choice = shownChoice();
    if (choice.isEmpty() || choice == name) return name;
    return name.isEmpty() ? choice : name + QStringLiteral(", ") + choice;
  }
  if (kind == QAccessible::Value) {
    if (hidesText()) return static_cast<QQuickTextInput*>(item())->displayText();
    if (qobject_cast<QQuickComboBox*>(item())) return shownChoice();
  }
  return QAccessibleQuickItem::text(kind);
}

QString ControlItem::text(int startOffset, int endOffset) const {
  if (!hidesText()) return QAccessibleQuickItem::text(startOffset, endOffset);
  const QString shown = static_cast<QQuickTextInput*>(item())->displayText();
  if (endOffset < 0 || endOffset > shown.size()) endOffset = int(shown.size());
  if (startOffset < 0 || startOffset > endOffset) return {};
  return shown.mid(startOffset, endOffset - startOffset);
}

int ControlItem::characterCount() const {
  if (!hidesText()) return QAccessibleQuickItem::characterCount();
  return int(static_cast<QQuickTextInput*>(item())->displayText().size());
}

}  // namespace

void install() {
  static const bool installed = [] {
    QAccessible::installFactory(&controlFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

}  // namespace corvane::ControlAccessible
