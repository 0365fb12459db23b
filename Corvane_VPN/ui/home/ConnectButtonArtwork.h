#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QTimer>

class QPainter;
class QQuickWindow;

namespace corvane {

class Clock;

// The connect button's picture: the breathing bubble with its wavy glow, and the chain glyph or,
// while a transition runs, the twelve-capsule spinner. Every frame is drawn from the clock's
// current time alone. Frames are requested only while the item is visible in a shown window.
class ConnectButtonArtwork : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(bool isConnected READ isConnected WRITE setConnected NOTIFY appearanceChanged)
  Q_PROPERTY(bool isConnecting READ isConnecting WRITE setConnecting NOTIFY appearanceChanged)
  // Whether frames are requested at all (the popover is shown).
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY runningChanged)
  Q_PROPERTY(bool isAnimating READ isAnimating NOTIFY animatingChanged)

 public:
  // Seconds between 1970-01-01 and the artwork's time origin, 2001-01-01T00:00:00Z.
  static constexpr double kReferenceDateOffset = 978307200.0;
  static constexpr int kMaskPoints = 72;
  static constexpr int kCapsules = 12;

  explicit ConnectButtonArtwork(QQuickItem* parent = nullptr);
  ~ConnectButtonArtwork() override;

  bool isConnected() const { return connected_; }
  void setConnected(bool connected);
  bool isConnecting() const { return connecting_; }
  void setConnecting(bool connecting);
  bool running() const { return running_; }
  void setRunning(bool running);
  bool isAnimating() const { return frameTimer_.isActive(); }

  // Tests drive the artwork with a clock of their own; the system clock otherwise.
  void setClock(const Clock* clock);
  double currentTime() const;

  void paint(QPainter* painter) override;

  // One whole frame into `bounds` at time `t` (seconds since the time origin).
  static void paintFrame(QPainter& painter, const QRectF& bounds, bool connected, bool connecting,
                         double t);
  // The glow's outline in `rect`: 72 points on a wavy circle joined by smooth cubic segments.
  static QPainterPath wavyMaskPath(const QRectF& rect, double phase, double amplitude);
  // The index of the fully opaque capsule at `t`.
  static int spinnerHead(double t);
  static double capsuleOpacity(int index, int head);
  static QColor glowColor(bool connected);

 signals:
  void appearanceChanged();
  void runningChanged();
  void animatingChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void updateFrameTimer();

  bool connected_ = false;
  bool connecting_ = false;
  bool running_ = true;
  const Clock* clock_;
  QTimer frameTimer_;
  QPointer<QQuickWindow> window_;
};

}  // namespace corvane
