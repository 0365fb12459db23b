#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>

namespace corvane {

// One line of text filled with a leading-to-trailing gradient (the subscription banner's title).
// When the item is narrower than the text, the text shrinks down to `minimumScale` of its size
// and is cut at the trailing edge beyond that.
class SubscriptionGradientText : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
  Q_PROPERTY(qreal pixelSize READ pixelSize WRITE setPixelSize NOTIFY changed)
  Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY changed)
  Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor NOTIFY changed)
  Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor NOTIFY changed)
  Q_PROPERTY(qreal minimumScale READ minimumScale WRITE setMinimumScale NOTIFY changed)
  // The scale the text is drawn at for the current width (1 when it fits).
  Q_PROPERTY(qreal fittedScale READ fittedScale NOTIFY fittedScaleChanged)

 public:
  explicit SubscriptionGradientText(QQuickItem* parent = nullptr);
  ~SubscriptionGradientText() override;

  const QString& text() const { return text_; }
  void setText(const QString& text);
  qreal pixelSize() const { return pixelSize_; }
  void setPixelSize(qreal size);
  const QString& fontFamily() const { return fontFamily_; }
  void setFontFamily(const QString& family);
  const QColor& startColor() const { return startColor_; }
  void setStartColor(const QColor& color);
  const QColor& endColor() const { return endColor_; }
  void setEndColor(const QColor& color);
  qreal minimumScale() const { return minimumScale_; }
  void setMinimumScale(qreal scale);
  qreal fittedScale() const;

  void paint(QPainter* painter) override;

 signals:
  void changed();
  void fittedScaleChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  QFont font() const;
  qreal naturalWidth() const;
  void refresh();

  QString text_;
  qreal pixelSize_ = 18;
  QString fontFamily_;
  QColor startColor_ = Qt::black;
  QColor endColor_ = Qt::black;
  qreal minimumScale_ = 1;
};

}  // namespace corvane
