#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <memory>

class QSvgRenderer;

namespace corvane {

// One of our SVG artworks by asset name, scaled to fit the item and centred. Its implicit size is
// the artwork's own, one unit to a pixel. Drawn by us rather than through the image cache, whose
// SVG decoding keeps buffers alive past the engine.
class AssetImage : public QQuickPaintedItem {
  Q_OBJECT
  // Empty: nothing is drawn.
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  // When set, the artwork is drawn as a stencil: every pixel takes this colour and keeps its
  // coverage (one-colour symbols that follow the text colour around them).
  Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)

 public:
  explicit AssetImage(QQuickItem* parent = nullptr);
  ~AssetImage() override;

  const QString& name() const { return name_; }
  void setName(const QString& name);
  const QColor& tint() const { return tint_; }
  void setTint(const QColor& tint);

  void paint(QPainter* painter) override;

 signals:
  void nameChanged();
  void tintChanged();

 private:
  QString name_;
  QColor tint_;
  std::unique_ptr<QSvgRenderer> renderer_;
};

}  // namespace corvane
