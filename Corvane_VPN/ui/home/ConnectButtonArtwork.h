#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickItem>
#include <QRectF>
#include <QTransform>

namespace corvane {

class Clock;
class FrameTicker;

// The connect button's picture: the breathing bubble with its wavy glow, and the chain glyph or,
// while a transition runs, the twelve-capsule spinner. Every frame follows from the state and the
// clock's current time alone. The still pictures are drawn once and then only moved by scene
// graph transforms; frames come from the window's animation clock, and only while the item is
// visible in a shown window and allowed to run.
class ConnectButtonArtwork : public QQuickItem {
  Q_OBJECT
  Q_PROPERTY(bool isConnected READ isConnected WRITE setConnected NOTIFY appearanceChanged)
  Q_PROPERTY(bool isConnecting READ isConnecting WRITE setConnecting NOTIFY appearanceChanged)
  // Whether frames are requested at all (the popover is shown and nothing covers the screen).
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
  bool running() const;
  void setRunning(bool running);
  bool isAnimating() const;

  // Tests drive the artwork with a clock of their own; the system clock otherwise.
  void setClock(const Clock* clock);
  double currentTime() const;

  // Where the bubble and its glow are drawn at `t` (seconds since the time origin): scaled about
  // the centre of `bounds`, then turned about it by `bodyTurn(t)` degrees, then moved.
  static QTransform bodyTransform(const QRectF& bounds, double t);
  static double bodyTurn(double t);
  // The same without the turn, for pictures drawn already turned.
  static QTransform unturnedBodyTransform(const QRectF& bounds, double t);
  // The phase of the glow's wavy outline at `t`.
  static double glowPhase(double t);
  // The glow's outline in `rect`: 72 points on a wavy circle joined by smooth cubic segments.
  static QPainterPath wavyMaskPath(const QRectF& rect, double phase, double amplitude);
  // The index of the fully opaque capsule at `t`.
  static int spinnerHead(double t);
  static double capsuleOpacity(int index, int head);
  // The spinner ring's turn at `t`, in degrees within [0, 360).
  static double spinnerAngle(double t);
  static QColor glowColor(bool connected);

 signals:
  void appearanceChanged();
  void runningChanged();
  void animatingChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  bool connected_ = false;
  bool connecting_ = false;
  const Clock* clock_;
  FrameTicker* ticker_;
};

}  // namespace corvane
