#include "ui/home/AssetImage.h"

#include <QPainter>
#include <QSvgRenderer>

namespace corvane {

AssetImage::AssetImage(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

AssetImage::~AssetImage() = default;

void AssetImage::setName(const QString& name) {
  if (name_ == name) return;
  name_ = name;
  renderer_ = std::make_unique<QSvgRenderer>(QStringLiteral(":/corvane/ui/") + name +
                                             QStringLiteral(".svg"));
  emit nameChanged();
  update();
}

void AssetImage::paint(QPainter* painter) {
  if (!renderer_ || !renderer_->isValid()) return;
  QSizeF size = renderer_->defaultSize();
  if (size.isEmpty()) return;
  size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
  QRectF target(QPointF(), size);
  target.moveCenter(boundingRect().center());
  painter->setRenderHint(QPainter::Antialiasing);
  renderer_->render(painter, target);
}

}  // namespace corvane
