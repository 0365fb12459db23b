/*
 * Draws a named SVG from the application's resources. Setting the name loads the renderer and the
 * implicit size; each repaint then fits the artwork to the item's current size and tints it if
 * asked.
 */
#include "ui/home/AssetImage.h"

#include <QPainter>
#include <QSvgRenderer>

namespace corvane {

AssetImage::AssetImage(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

AssetImage::~AssetImage() = default;

void AssetImage::setName(const QString& name) {
  if (name_ == name) return;
  name_ = name;
  // Dropped first, so an empty name leaves no renderer and paint() draws nothing.
  renderer_.reset();
  if (!name.isEmpty()) {
    renderer_ = std::make_unique<QSvgRenderer>(QStringLiteral(":/corvane/ui/") + name +
                                               QStringLiteral(".svg"));
  }
  const QSize natural = renderer_ && renderer_->isValid() ? renderer_->defaultSize() : QSize();
  setImplicitSize(natural.width(), natural.height());
  emit nameChanged();
  update();
}

void AssetImage::setTint(const QColor& tint) {
  if (tint_ == tint) return;
  tint_ = tint;
  emit tintChanged();
  update();
}

void AssetImage::paint(QPainter* painter) {
  if (!renderer_ || !renderer_->isValid()) return;
  QSizeF size = renderer_->defaultSize();
  if (size.isEmpty()) return;
  // Fits the whole artwork without distortion: 20 by 10 in a 40 by 40 item becomes 40 by 20,
  // centred with 10 free above and below.
  size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
  QRectF target(QPointF(), size);
  target.moveCenter(boundingRect().center());
  painter->setRenderHint(QPainter::Antialiasing);
  renderer_->render(painter, target);
  // A default QColor is invalid, so an untinted artwork keeps its own colours.
  if (tint_.isValid()) {
    // The item paints on its own transparent surface, so the artwork's coverage is all there is
    // to keep.
    painter->setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter->fillRect(boundingRect(), tint_);
  }
}

}  // namespace corvane
