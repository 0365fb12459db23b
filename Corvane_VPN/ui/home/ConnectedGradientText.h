#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QString>
#include <QTimer>

class QQuickWindow;

namespace corvane {

class Clock;

// The "Connected" title: bold rounded text filled with a gradient whose dark head sweeps across
// the word, gently pulsing in size. Drawn from the clock's time; frames only while shown.
class ConnectedGradientText : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(qreal pixelSize READ pixelSize WRITE setPixelSize NOTIFY textChanged)
  Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY textChanged)

 public:
  explicit ConnectedGradientText(QQuickItem* parent = nullptr);
  ~ConnectedGradientText() override;

  const QString& text() const { return text_; }
  void setText(const QString& text);
  qreal pixelSize() const { return pixelSize_; }
  void setPixelSize(qreal size);
  const QString& fontFamily() const { return fontFamily_; }
  void setFontFamily(const QString& family);
  void setClock(const Clock* clock);

  void paint(QPainter* painter) override;

 signals:
  void textChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void updateFrameTimer();
  void updateImplicitSize();

  QString text_;
  qreal pixelSize_ = 28;
  QString fontFamily_;
  const Clock* clock_;
  QTimer frameTimer_;
  QPointer<QQuickWindow> window_;
};

}  // namespace corvane
