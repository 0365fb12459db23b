#include "ui/home/ConnectButtonArtwork.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>

#include "app/Palette.h"
#include "support/Clock.h"
#include "ui/home/LatencyColor.h"

namespace corvane {

namespace {

// Parsed once per process; drawing them is the per-frame work.
QSvgRenderer& artwork(const char* name) {
  static std::array<std::unique_ptr<QSvgRenderer>, 4> renderers;
  static const std::array<const char*, 4> names = {"BubbleConnected", "BubbleDisconnected",
                                                   "ChainConnected", "ChainDisconnected"};
  for (size_t i = 0; i < names.size(); ++i) {
    if (qstrcmp(names[i], name) != 0) continue;
    if (!renderers[i]) {
      renderers[i] = std::make_unique<QSvgRenderer>(QStringLiteral(":/corvane/ui/") +
                                                    QLatin1String(name) + QStringLiteral(".svg"));
    }
    return *renderers[i];
  }
  Q_UNREACHABLE();
}

// `size` scaled to fit inside `frame`, centred in it.
QRectF fitted(QSizeF size, const QRectF& frame) {
  if (size.isEmpty()) return frame;
  size.scale(frame.size(), Qt::KeepAspectRatio);
  QRectF rect(QPointF(), size);
  rect.moveCenter(frame.center());
  return rect;
}

void drawAsset(QPainter& painter, const char* name, const QRectF& frame) {
  QSvgRenderer& renderer = artwork(name);
  renderer.render(&painter, fitted(renderer.defaultSize(), frame));
}

void paintSpinner(QPainter& painter, const QPointF& centre, double t) {
  const int head = ConnectButtonArtwork::spinnerHead(t);
  painter.save();
  painter.translate(centre);
  painter.rotate(std::fmod(220.0 * t, 360.0));
  painter.setPen(Qt::NoPen);
  const QRectF capsule(-2.0, -24.0 - 13.0 / 2, 4.0, 13.0);
  for (int i = 0; i < ConnectButtonArtwork::kCapsules; ++i) {
    QColor color = standardGray();
    color.setAlphaF(ConnectButtonArtwork::capsuleOpacity(i, head));
    painter.setBrush(color);
    painter.drawRoundedRect(capsule, 2.0, 2.0);
    painter.rotate(30.0);
  }
  painter.restore();
}

}  // namespace

ConnectButtonArtwork::ConnectButtonArtwork(QQuickItem* parent)
    : QQuickPaintedItem(parent), clock_(&SystemClock::shared()) {
  setAntialiasing(true);
  frameTimer_.setInterval(16);
  QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { update(); });
}

ConnectButtonArtwork::~ConnectButtonArtwork() = default;

void ConnectButtonArtwork::setConnected(bool connected) {
  if (connected_ == connected) return;
  connected_ = connected;
  emit appearanceChanged();
  update();
}

void ConnectButtonArtwork::setConnecting(bool connecting) {
  if (connecting_ == connecting) return;
  connecting_ = connecting;
  emit appearanceChanged();
  update();
}

void ConnectButtonArtwork::setRunning(bool running) {
  if (running_ == running) return;
  running_ = running;
  emit runningChanged();
  updateFrameTimer();
}

void ConnectButtonArtwork::setClock(const Clock* clock) {
  clock_ = clock ? clock : &SystemClock::shared();
  update();
}

double ConnectButtonArtwork::currentTime() const {
  return clock_->nowSeconds() - kReferenceDateOffset;
}

void ConnectButtonArtwork::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  if (change == ItemSceneChange) {
    if (window_) QObject::disconnect(window_, nullptr, this, nullptr);
    window_ = value.window;
    if (window_) {
      QObject::connect(window_, &QWindow::visibleChanged, this,
                       &ConnectButtonArtwork::updateFrameTimer);
    }
  }
  if (change == ItemSceneChange || change == ItemVisibleHasChanged) updateFrameTimer();
}

void ConnectButtonArtwork::updateFrameTimer() {
  const bool wanted = running_ && isVisible() && window_ && window_->isVisible();
  if (wanted == frameTimer_.isActive()) return;
  if (wanted) {
    frameTimer_.start();
  } else {
    frameTimer_.stop();
  }
  emit animatingChanged();
}

void ConnectButtonArtwork::paint(QPainter* painter) {
  paintFrame(*painter, boundingRect(), connected_, connecting_, currentTime());
}

void ConnectButtonArtwork::paintFrame(QPainter& painter, const QRectF& bounds, bool connected,
                                      bool connecting, double t) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const double s = std::sin(1.15 * t);
  const double c = std::cos(0.82 * t);
  const QPointF centre = bounds.center();

  painter.save();
  painter.translate(centre + QPointF(3.0 * c, 2.6 * s));
  painter.rotate(1.8 * s);
  painter.scale(1.04 + 0.032 * s, 1.03 + 0.028 * c);
  painter.translate(-centre);

  // The glow: the wavy outline filled, softened by a wide translucent edge instead of a blur.
  const QPainterPath mask = wavyMaskPath(bounds.adjusted(26, 26, -26, -26), 1.72 * t, 9.0);
  const QColor glow = glowColor(connected);
  QColor edge = glow;
  edge.setAlphaF(glow.alphaF() * 0.5);
  painter.setPen(QPen(edge, 4.4));
  painter.setBrush(glow);
  painter.drawPath(mask);

  drawAsset(painter, connected ? "BubbleConnected" : "BubbleDisconnected", bounds);
  painter.restore();

  if (connecting) {
    paintSpinner(painter, centre, t);
  } else if (connected) {
    drawAsset(painter, "ChainConnected", QRectF(centre - QPointF(44, 32), QSizeF(88, 64)));
  } else {
    drawAsset(painter, "ChainDisconnected", QRectF(centre - QPointF(39, 21), QSizeF(78, 42)));
  }
}

QPainterPath ConnectButtonArtwork::wavyMaskPath(const QRectF& rect, double phase,
                                                double amplitude) {
  const QPointF centre = rect.center();
  const double radius = 0.472 * std::min(rect.width(), rect.height());
  std::array<QPointF, kMaskPoints> points;
  for (int i = 0; i < kMaskPoints; ++i) {
    const double theta = 2.0 * std::numbers::pi * i / kMaskPoints;
    const double rho = radius + amplitude * std::sin(3.0 * theta + phase) +
                       0.45 * amplitude * std::cos(5.0 * theta - 0.72 * phase);
    points[i] = centre + QPointF(rho * std::cos(theta), rho * std::sin(theta));
  }
  auto at = [&points](int i) { return points[(i % kMaskPoints + kMaskPoints) % kMaskPoints]; };
  QPainterPath path(points[0]);
  for (int i = 0; i < kMaskPoints; ++i) {
    const QPointF first = at(i) + 0.18 * (at(i + 1) - at(i - 1));
    const QPointF second = at(i + 1) - 0.18 * (at(i + 2) - at(i));
    path.cubicTo(first, second, at(i + 1));
  }
  path.closeSubpath();
  return path;
}

int ConnectButtonArtwork::spinnerHead(double t) {
  const auto twelfths = static_cast<long long>(std::trunc(12.0 * t));
  return static_cast<int>(((twelfths % kCapsules) + kCapsules) % kCapsules);
}

double ConnectButtonArtwork::capsuleOpacity(int index, int head) {
  const int behind = ((index - head) % kCapsules + kCapsules) % kCapsules;
  return std::max(1.0 - 0.07 * behind, 0.18);
}

QColor ConnectButtonArtwork::glowColor(bool connected) {
  if (connected) return QColor::fromRgbF(0.72f, 1.0f, 0.88f, 0.18f);
  QColor color = paletteSlate();
  color.setAlphaF(0.09f);
  return color;
}

}  // namespace corvane
