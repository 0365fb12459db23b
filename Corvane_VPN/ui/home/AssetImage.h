#pragma once

#include <QQuickPaintedItem>
#include <QString>
#include <memory>

class QSvgRenderer;

namespace corvane {

// One of our SVG artworks by asset name, scaled to fit the item and centred. Drawn by us rather
// than through the image cache, whose SVG decoding keeps buffers alive past the engine.
class AssetImage : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)

 public:
  explicit AssetImage(QQuickItem* parent = nullptr);
  ~AssetImage() override;

  const QString& name() const { return name_; }
  void setName(const QString& name);

  void paint(QPainter* painter) override;

 signals:
  void nameChanged();

 private:
  QString name_;
  std::unique_ptr<QSvgRenderer> renderer_;
};

}  // namespace corvane
