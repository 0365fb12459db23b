/*
 * Paints one line of text filled with a horizontal two-colour gradient, shrinking it when the item
 * is too narrow. Each setter drops an unchanged value and otherwise calls refresh(), which
 * recomputes the implicit size, emits the signals and schedules a repaint. Measuring and drawing
 * both take their font from font(), so the widths match the glyphs.
 */
#include "ui/growth/SubscriptionGradientText.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace corvane {

SubscriptionGradientText::SubscriptionGradientText(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  refresh();
}

SubscriptionGradientText::~SubscriptionGradientText() = default;

void SubscriptionGradientText::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  refresh();
}

void SubscriptionGradientText::setPixelSize(qreal size) {
  if (qFuzzyCompare(pixelSize_, size) || size <= 0) return;
  pixelSize_ = size;
  refresh();
}

void SubscriptionGradientText::setFontFamily(const QString& family) {
  if (fontFamily_ == family) return;
  fontFamily_ = family;
  refresh();
}

void SubscriptionGradientText::setStartColor(const QColor& color) {
  if (startColor_ == color) return;
  startColor_ = color;
  refresh();
}

void SubscriptionGradientText::setEndColor(const QColor& color) {
  if (endColor_ == color) return;
  endColor_ = color;
  refresh();
}

void SubscriptionGradientText::setMinimumScale(qreal scale) {
  // The lower limit keeps the scale above zero, since paint() divides by it.
  scale = std::clamp<qreal>(scale, 0.01, 1);
  if (qFuzzyCompare(minimumScale_, scale)) return;
  minimumScale_ = scale;
  refresh();
}

QFont SubscriptionGradientText::font() const {
  QFont font(fontFamily_);
  // QFont takes whole pixel sizes above zero, and a size of 0.4 would round to 0.
  font.setPixelSize(qMax(1, qRound(pixelSize_)));
  font.setWeight(QFont::Black);
  return font;
}

qreal SubscriptionGradientText::naturalWidth() const {
  return QFontMetricsF(font()).horizontalAdvance(text_);
}

qreal SubscriptionGradientText::fittedScale() const {
  const qreal natural = naturalWidth();
  // An empty text, or an item that has no width yet, counts as fitting. With a natural width of
  // 200 and a width of 150 the scale is 0.75; a minimum of 0.8 would hold it there, leaving the
  // text 160 wide and cut at the edge.
  if (natural <= 0 || width() <= 0 || width() >= natural) return 1;
  return std::max(minimumScale_, width() / natural);
}

void SubscriptionGradientText::refresh() {
  const QFontMetricsF metrics(font());
  setImplicitSize(metrics.horizontalAdvance(text_), metrics.height());
  emit changed();
  emit fittedScaleChanged();
  update();
}

void SubscriptionGradientText::geometryChange(const QRectF& newGeometry,
                                              const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.width() != oldGeometry.width()) emit fittedScaleChanged();
}

void SubscriptionGradientText::paint(QPainter* painter) {
  if (text_.isEmpty()) return;
  const QFont drawn = font();
  const QFontMetricsF metrics(drawn);
  const qreal scale = fittedScale();
  // The gradient runs across the visible text, in the path's unscaled coordinates.
  const qreal visibleWidth = std::min(metrics.horizontalAdvance(text_), width() / scale);

  QPainterPath path;
  // addText() takes the baseline, so the ascent puts the top of the line at y = 0.
  path.addText(0, metrics.ascent(), drawn, text_);
  QLinearGradient gradient(0, 0, visibleWidth, 0);
  gradient.setColorAt(0, startColor_);
  gradient.setColorAt(1, endColor_);

  painter->setRenderHint(QPainter::Antialiasing);
  // Clipped before the transform, while painter coordinates are still the item's own.
  painter->setClipRect(boundingRect());
  painter->translate(0, (height() - metrics.height() * scale) / 2);
  painter->scale(scale, scale);
  painter->fillPath(path, gradient);
}

}  // namespace corvane
