/*
 * Acts on the running app as a user would, finding items by object name and sending mouse and key
 * events to the window. Waiting is built on waitUntil(), which turns the event loop between looks
 * and throws StepFailed on timeout, so a step that never completes ends the shot with a message.
 * The capture methods fill the picture member, which takeShot() prefers over a grab of its own
 * after the steps.
 */
#include "Driver.h"

#include <QtQuickTest/quicktest.h>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <utility>

#include "StepFailed.h"
#include "tunnel/VPNController.h"

namespace corvane::shots {
namespace {

using namespace std::chrono_literals;

// Applies to each wait separately, not to a shot as a whole.
constexpr auto kStepTimeout = 20s;

// Walks the visual tree: delegates of repeaters and loaders are visual children, not always
// QObject children.
QQuickItem* findVisibleItem(QQuickItem* item, const QString& objectName) {
  // An invisible item hides its children too, so its whole subtree is skipped.
  if (!item->isVisible()) return nullptr;
  // An item without a size cannot be seen or clicked, so it does not count as a match, but its
  // children are still searched. With several matches the first in depth-first order wins.
  if (item->objectName() == objectName && item->width() > 0 && item->height() > 0) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = findVisibleItem(child, objectName)) return found;
  }
  return nullptr;
}

}  // namespace

Driver::Driver(QQuickView& view, QUrl backend, MacAppState& state, MemorySecretStore& keyring)
    : view_(view), backend_(std::move(backend)), state_(state), keyring_(keyring) {}

void Driver::waitStatus(VPNConnectionStatus status) {
  waitUntil([&] { return state_.vpn().status() == status; },
            QStringLiteral("the tunnel status %1").arg(static_cast<int>(status)));
}

QQuickItem* Driver::find(const QString& objectName) const {
  return findVisibleItem(view_.contentItem(), objectName);
}

void Driver::waitUntil(const std::function<bool()>& condition, const QString& what, int pollMs) {
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before any waiting, so one that already holds returns without turning
  // the event loop.
  while (!condition()) {
    if (std::chrono::milliseconds(timer.elapsed()) > kStepTimeout) {
      throw StepFailed("timed out waiting for " + what.toStdString());
    }
    // Runs the event loop while waiting, which lets the app's timers, network replies and
    // animations move on.
    QTest::qWait(pollMs);
  }
}

void Driver::waitVisible(const QString& objectName) {
  waitUntil([&] { return find(objectName) != nullptr; }, objectName + " to show");
}

void Driver::waitGone(const QString& objectName) {
  waitUntil([&] { return find(objectName) == nullptr; }, objectName + " to go");
}

// The match may lie anywhere in the text, so a pattern meant for the whole text needs its own
// anchors: "^\d{1,3} ms$" takes "42 ms" but not "1000 ms".
void Driver::waitText(const QString& objectName, const QString& pattern) {
  const QRegularExpression expression(pattern);
  waitUntil(
      [&] {
        QQuickItem* item = find(objectName);
        return item && expression.match(item->property("text").toString()).hasMatch();
      },
      objectName + " to read " + pattern);
}

void Driver::click(const QString& objectName) {
  waitVisible(objectName);
  // An item that has just appeared is placed by its positioner at the window's next polish; until
  // then it may lie at its parent's origin with its siblings, and a click at its centre reaches
  // the one drawn over it (the monthly plan card's click went to the yearly card).
  if (!QQuickTest::qWaitForPolish(&view_)) {
    throw StepFailed("timed out waiting for the window to lay out " + objectName.toStdString());
  }
  // Looked up only after the layout wait, because that wait turns the event loop and the item may
  // have gone or been replaced meanwhile.
  QQuickItem* item = find(objectName);
  if (!item) throw StepFailed(objectName.toStdString() + " went before it could be clicked");
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(&view_, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

void Driver::type(const QString& objectName, const QString& text) {
  waitVisible(objectName);
  view_.requestActivate();
  // Key events are sent to the window, which passes them to the item with active focus, so focus
  // must be set before the first key.
  find(objectName)->forceActiveFocus(Qt::MouseFocusReason);
  for (const QChar character : text) {
    QTest::sendKeyEvent(QTest::Click, &view_, Qt::Key_unknown, QString(character), Qt::NoModifier);
  }
}

void Driver::dragDown(int dy) {
  const QPoint start(view_.width() / 2, 70);
  constexpr int kSteps = 12;
  QTest::mousePress(&view_, Qt::LeftButton, Qt::NoModifier, start);
  for (int step = 1; step <= kSteps; ++step) {
    // Multiplying before dividing keeps the rounding from adding up: for a dy of 370 the first
    // step is at 30 and the twelfth at exactly 370, where 370 / 12 * 12 would stop at 360.
    QTest::mouseMove(&view_, start + QPoint(0, dy * step / kSteps), 16);
  }
  QTest::mouseRelease(&view_, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, dy));
}

void Driver::capture(int ms) {
  QTest::qWait(ms);
  picture = view_.grabWindow();
}

void Driver::captureNow() { picture = view_.grabWindow(); }

void Driver::captureWhen(const std::function<bool()>& condition, const QString& what) {
  // Polls every 2 ms instead of the usual 20 to catch short states. Nothing turns the event loop
  // between the condition holding and the grab.
  waitUntil(condition, what, 2);
  captureNow();
}

int Driver::post(const QString& path, const QJsonObject& body) {
  QNetworkRequest request(backend_.resolved(QUrl(path)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  QNetworkReply* reply = network_.post(request, QJsonDocument(body).toJson());
  waitUntil([reply] { return reply->isFinished(); }, path + QStringLiteral(" to answer"));
  // Deletion waits for the event loop, so the reply can still be read below.
  reply->deleteLater();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // An HTTP error still carries a status and is returned to the caller, as when a refused sign-up
  // is followed by a sign-in. Only a reply without any status, such as a failed connection,
  // throws.
  if (!status.isValid()) {
    throw StepFailed(path.toStdString() + " failed: " + reply->errorString().toStdString());
  }
  return status.toInt();
}

void Driver::scrollToEnd(const QString& objectName) {
  waitVisible(objectName);
  QQuickItem* item = flickableIn(find(objectName));
  if (!item) throw StepFailed("nothing to scroll in " + objectName.toStdString());
  // What a screen makes after its first frame (the consent sheet's end) grows the content for
  // a frame or two: the end is taken once the height holds between two looks.
  qreal seen = -1;
  // Starting from -1, the first look never settles. With an item 500 high and content heights of
  // 600, 900 and 900, the third look settles and contentY becomes 400. Content that fits within
  // the item never settles and times out.
  waitUntil(
      [&] {
        const qreal height = item->property("contentHeight").toReal();
        const bool settled = height == seen && height > item->height();
        seen = height;
        return settled;
      },
      objectName + " to have something to scroll", 50);
  item->setProperty("contentY", item->property("contentHeight").toReal() - item->height());
}

// Tests the class by name, which also accepts types derived from Flickable such as ListView. The
// item itself is tried first, then its children depth-first, without regard to visibility.
QQuickItem* Driver::flickableIn(QQuickItem* item) {
  if (!item) return nullptr;
  if (item->inherits("QQuickFlickable")) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = flickableIn(child)) return found;
  }
  return nullptr;
}

}  // namespace corvane::shots
