#pragma once

#include <QQuickItem>
#include <QString>
#include <utility>

namespace corvane {

class Clock;
class FrameTicker;

// The "Connected" title: bold rounded text filled with a gradient whose dark head sweeps across
// the word, gently pulsing in size. Drawn from the clock's time; the glyphs are drawn once, each
// frame only lays the moved gradient over them and scales the result. Frames come from the
// window's animation clock while the text is visible in a shown window and allowed to run.
// A hidden title (another status shows) is neither measured nor drawn: laying out its glyphs
// loads a font of its own. Its implicit size is that of its text from the time it first shows.
class ConnectedGradientText : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(qreal pixelSize READ pixelSize WRITE setPixelSize NOTIFY textChanged)
  Q_PROPERTY(QString fontFamily READ fontFamily WRITE setFontFamily NOTIFY textChanged)
  // Whether frames are requested at all (the popover is shown and nothing covers the screen).
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(bool isAnimating READ isAnimating NOTIFY animatingChanged)

 public:
  explicit ConnectedGradientText(QQuickItem* parent = nullptr);
  ~ConnectedGradientText() override;

  const QString& text() const { return text_; }
  void setText(const QString& text);
  qreal pixelSize() const { return pixelSize_; }
  void setPixelSize(qreal size);
  const QString& fontFamily() const { return fontFamily_; }
  void setFontFamily(const QString& family);
  bool running() const;
  void setRunning(bool running);
  bool isAnimating() const;
  void setClock(const Clock* clock);

  // The uniform scale of the text at `t` (seconds since the artwork's time origin).
  static double pulseScale(double t);
  // Where the gradient starts and ends at `t`, as fractions of the glyphs' width.
  static std::pair<double, double> gradientSpan(double t);

 signals:
  void textChanged();
  void runningChanged();
  void animatingChanged();

 protected:
  void componentComplete() override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  // Measures the text now when it shows, or once it does.
  void updateImplicitSize();
  void measure();
  QFont font() const;

  QString text_;
  qreal pixelSize_ = 28;
  QString fontFamily_;
  const Clock* clock_;
  FrameTicker* ticker_;
  // The text, size or family changed while the title was hidden.
  bool measurePending_ = false;
};

}  // namespace corvane
