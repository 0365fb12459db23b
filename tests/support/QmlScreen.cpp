/*
 * Puts a QML scene in a QQuickView and drives it with synthetic mouse and key events. The three
 * load methods differ in how the root item is made, then share one path: show the window, wait for
 * its exposure and settle, so that later calls meet items already laid out. The input methods look
 * their target up by name through find() and settle afterwards, which lets handlers and bindings
 * run before the test reads the result.
 */
#include "support/QmlScreen.h"

#include <QtQuickTest/quicktest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <iostream>

#include "support/RunSync.h"
#include "ui/QmlScreens.h"

namespace corvane::test {

namespace {

// AlertHost is declared after the Loader, so it stacks above the screen. The alias lets C++ set
// the Loader's source, and loadWithAlertHost() searches for this objectName: change both sides
// together.
constexpr char kHostQml[] = R"(
import QtQuick
import Corvane.Controls
Item {
    property alias screenUrl: screenLoader.source
    Loader { id: screenLoader; objectName: "hostedScreen"; anchors.fill: parent }
    AlertHost {}
}
)";

void printErrors(const QList<QQmlError>& errors) {
  for (const auto& error : errors) std::cerr << error.toString().toStdString() << "\n";
}

// Walks the visual tree: delegates made by repeaters and loaders are visual children, not
// always QObject children. A visible match wins over a hidden one.
void findItems(QQuickItem* item, const QString& objectName, QQuickItem*& visible,
               QQuickItem*& hidden) {
  // Parents are tested before their children, and a hidden match does not stop the walk.
  // isVisible() is also false under a hidden ancestor.
  if (item->objectName() == objectName) {
    if (item->isVisible() && !visible) visible = item;
    if (!item->isVisible() && !hidden) hidden = item;
  }
  for (QQuickItem* child : item->childItems()) {
    findItems(child, objectName, visible, hidden);
    if (visible) return;
  }
}

}  // namespace

QmlScreen::QmlScreen() : view_(std::make_unique<QQuickView>()) {
  view_->setResizeMode(QQuickView::SizeRootObjectToView);
  QmlScreens::prepareEngine(*view_->engine());
}

QmlScreen::~QmlScreen() = default;

bool QmlScreen::load(const QUrl& url, QSize size) {
  view_->resize(size);
  view_->setSource(url);
  if (view_->status() != QQuickView::Ready) {
    printErrors(view_->errors());
    return false;
  }
  view_->show();
  QTest::qWaitForWindowExposed(view_.get());
  settle();
  return true;
}

bool QmlScreen::loadWithAlertHost(const QUrl& url, QSize size) {
  view_->resize(size);
  QQmlComponent component(view_->engine());
  component.setData(kHostQml, QUrl(QStringLiteral("qrc:/corvane/test/ScreenHost.qml")));
  auto* host = qobject_cast<QQuickItem*>(component.create());
  if (!host) {
    printErrors(component.errors());
    return false;
  }
  view_->setContent(component.url(), &component, host);
  // The Loader's status is read straight after this, with no wait between, so the screen has to
  // load synchronously; a url still loading counts as a failure.
  host->setProperty("screenUrl", url);
  auto* loader = host->findChild<QQuickItem*>(QStringLiteral("hostedScreen"));
  if (!loader || loader->property("status").toInt() != 1 /* Loader.Ready */) {
    std::cerr << "could not load " << url.toString().toStdString() << "\n";
    return false;
  }
  view_->show();
  QTest::qWaitForWindowExposed(view_.get());
  settle();
  return true;
}

bool QmlScreen::loadQml(const QByteArray& qml, QSize size) {
  view_->resize(size);
  QQmlComponent component(view_->engine());
  component.setData(qml, QUrl(QStringLiteral("qrc:/corvane/test/InlineScreen.qml")));
  auto* screen = qobject_cast<QQuickItem*>(component.create());
  if (!screen) {
    printErrors(component.errors());
    return false;
  }
  view_->setContent(component.url(), &component, screen);
  view_->show();
  QTest::qWaitForWindowExposed(view_.get());
  settle();
  return true;
}

QQuickItem* QmlScreen::find(const QString& objectName) const {
  QQuickItem* visible = nullptr;
  QQuickItem* hidden = nullptr;
  // The content item holds the root and the overlay with sheets and alerts.
  findItems(view_->contentItem(), objectName, visible, hidden);
  if (visible) return visible;
  if (hidden) return hidden;
  // Reaches items that are QObject descendants of the root but have no place in the visual tree.
  // Before a load there is no root and the answer is null.
  return root() ? root()->findChild<QQuickItem*>(objectName) : nullptr;
}

bool QmlScreen::isShown(const QString& objectName) const {
  QQuickItem* item = find(objectName);
  return item && item->isVisible();
}

QString QmlScreen::text(const QString& objectName) const {
  QQuickItem* item = find(objectName);
  return item ? item->property("text").toString() : QString();
}

bool QmlScreen::click(const QString& objectName) {
  settle();
  QQuickItem* item = find(objectName);
  if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0) return false;
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(view_.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  settle();
  return true;
}

bool QmlScreen::typeText(const QString& objectName, const QString& text) {
  QQuickItem* item = find(objectName);
  if (!item || !item->isVisible()) return false;
  view_->requestActivate();
  item->forceActiveFocus(Qt::MouseFocusReason);
  if (!item->hasActiveFocus()) return false;
  for (const QChar character : text) {
    // The event's text carries the character, so no key code has to be mapped; a handler that
    // looks for a certain key code is not triggered.
    QTest::sendKeyEvent(QTest::Click, view_.get(), Qt::Key_unknown, QString(character),
                        Qt::NoModifier);
  }
  settle();
  return true;
}

bool QmlScreen::drag(const QString& objectName, QPointF offset) {
  settle();
  QQuickItem* item = find(objectName);
  if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0) return false;
  constexpr int kSteps = 12;
  const QPointF start = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mousePress(view_.get(), Qt::LeftButton, Qt::NoModifier, start.toPoint());
  for (int step = 1; step <= kSteps; ++step) {
    // Each point is computed from the start, so rounding does not add up: an offset of 120 has
    // moved 10 at step 1 and 120 at step 12. The 16 ms delay before each event spreads the drag
    // over time.
    QTest::mouseMove(view_.get(), (start + offset * step / kSteps).toPoint(), 16);
  }
  QTest::mouseRelease(view_.get(), Qt::LeftButton, Qt::NoModifier, (start + offset).toPoint(),
                      16);
  settle();
  return true;
}

bool QmlScreen::waitUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout) {
  // The qualifier is needed: the unqualified name would find this member first and call itself
  // without end.
  return test::waitUntil(condition, timeout);
}

void QmlScreen::settle() {
  // Events go first, since they make the changes that polishing then lays out.
  QCoreApplication::processEvents();
  if (view_->isExposed()) QQuickTest::qWaitForPolish(view_.get());
}

void QmlScreen::settle(int ms) { QTest::qWait(ms); }

QImage QmlScreen::grab() { return view_->grabWindow(); }

}  // namespace corvane::test
