#include "ui/home/ConnectedGradientText.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <cmath>

#include "app/Palette.h"
#include "support/Clock.h"
#include "ui/home/ConnectButtonArtwork.h"

namespace corvane {

namespace {
QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}
}  // namespace

ConnectedGradientText::ConnectedGradientText(QQuickItem* parent)
    : QQuickPaintedItem(parent), clock_(&SystemClock::shared()) {
  setAntialiasing(true);
  frameTimer_.setInterval(33);
  QObject::connect(&frameTimer_, &QTimer::timeout, this, [this] { update(); });
  updateImplicitSize();
}

ConnectedGradientText::~ConnectedGradientText() = default;

void ConnectedGradientText::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  updateImplicitSize();
  emit textChanged();
  update();
}

void ConnectedGradientText::setPixelSize(qreal size) {
  if (qFuzzyCompare(pixelSize_, size)) return;
  pixelSize_ = size;
  updateImplicitSize();
  emit textChanged();
  update();
}

void ConnectedGradientText::setFontFamily(const QString& family) {
  if (fontFamily_ == family) return;
  fontFamily_ = family;
  updateImplicitSize();
  emit textChanged();
  update();
}

void ConnectedGradientText::setClock(const Clock* clock) {
  clock_ = clock ? clock : &SystemClock::shared();
  update();
}

void ConnectedGradientText::updateImplicitSize() {
  QFont font(fontFamily_);
  font.setPixelSize(qRound(pixelSize_));
  font.setBold(true);
  const QFontMetricsF metrics(font);
  // Room for the pulse.
  setImplicitWidth(std::ceil(metrics.horizontalAdvance(text_) * 1.02) + 4);
  setImplicitHeight(std::ceil(metrics.height() * 1.02));
}

void ConnectedGradientText::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  if (change == ItemSceneChange) {
    if (window_) QObject::disconnect(window_, nullptr, this, nullptr);
    window_ = value.window;
    if (window_) {
      QObject::connect(window_, &QWindow::visibleChanged, this,
                       &ConnectedGradientText::updateFrameTimer);
    }
  }
  if (change == ItemSceneChange || change == ItemVisibleHasChanged) updateFrameTimer();
}

void ConnectedGradientText::updateFrameTimer() {
  const bool wanted = isVisible() && window_ && window_->isVisible();
  if (wanted) {
    if (!frameTimer_.isActive()) frameTimer_.start();
  } else {
    frameTimer_.stop();
  }
}

void ConnectedGradientText::paint(QPainter* painter) {
  const double t = clock_->nowSeconds() - ConnectButtonArtwork::kReferenceDateOffset;
  QFont font(fontFamily_);
  font.setPixelSize(qRound(pixelSize_));
  font.setBold(true);
  const QFontMetricsF metrics(font);
  const double textWidth = metrics.horizontalAdvance(text_);
  const QPointF origin((width() - textWidth) / 2,
                       (height() - metrics.height()) / 2 + metrics.ascent());
  QPainterPath path;
  path.addText(origin, font, text_);

  const QRectF box = path.boundingRect();
  const double e = 0.14 * (std::sin(0.75 * t) + 1.0);
  QLinearGradient gradient(box.left() + (e - 0.15) * box.width(), 0,
                           box.left() + (0.86 + e) * box.width(), 0);
  gradient.setColorAt(0.0, withAlpha(paletteInk(), 0.82));
  gradient.setColorAt(1.0 / 3, withAlpha(paletteGreen(), 0.92));
  gradient.setColorAt(2.0 / 3, paletteGreen());
  gradient.setColorAt(1.0, paletteGreen());

  const double scale = 1.0 + 0.012 * std::sin(1.1 * t);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->translate(width() / 2, height() / 2);
  painter->scale(scale, scale);
  painter->translate(-width() / 2, -height() / 2);
  painter->fillPath(path, gradient);
}

}  // namespace corvane
