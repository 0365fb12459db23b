#include "ui/home/ConnectButtonArtwork.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QSGTransformNode>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <vector>

#include "app/Palette.h"
#include "support/Clock.h"
#include "ui/home/ConnectButtonPieces.h"
#include "ui/home/FrameTicker.h"

namespace corvane {

namespace {

using Asset = ConnectButtonPieces::Asset;

// The bubble is drawn with this many more pixels than it covers, so that breathing (which
// enlarges it up to this much) never stretches it beyond the pixels it was drawn with.
constexpr qreal kBubbleOversampling = 1.04 + 0.032;
constexpr QSizeF kChainConnectedFrame(88, 64);
constexpr QSizeF kChainDisconnectedFrame(78, 42);
constexpr int kSpinnerKeyBase = 100;
// Texture rows per band of the bubble: turned and breathing, a band still covers fewer than the
// hundred-odd device rows at which a software blend goes to other threads.
constexpr int kBandRows = 32;
// With the software renderer the bubble and glow are drawn turned in steps of this many degrees
// and only scaled and moved per frame: the raster engine fills a turned picture several times
// more slowly than a scaled one. A step moves the bubble's rim by a sixth of a pixel, and
// scaling after the turn instead of before shifts it by at most a fifth: neither can be seen.
constexpr double kTurnStep = 0.2;
constexpr double kMaxBodyTurn = 1.8;
constexpr int kBubbleKeyBase = 1000;
constexpr int kBubbleKeysPerAsset = 1000;

// A still picture as a texture, and where it is shown in item units.
struct Piece {
  std::unique_ptr<QSGTexture> texture;
  QRectF rect;
  // For the bubble: how far from the centre it hides whatever lies beneath, and the bands it is
  // drawn in.
  double opaqueRadius = 0;
  std::vector<QRect> bands;
};

// The button's nodes: the glow and the bubble under one transform that breathes, sways and
// drifts; the chain or spinner under one that turns the spinner. Holds the textures of the still
// pieces for the current size and pixel ratio; the glow's texture is replaced every frame.
// The root is a transform that never moves: the software renderer takes the position of a
// changed node from its nearest transform, clip or opacity ancestor, and a plain node is none.
class ArtworkNode final : public QSGTransformNode {
 public:
  explicit ArtworkNode(QQuickWindow& window) {
    body = new QSGTransformNode;
    appendChildNode(body);
    centre = new QSGTransformNode;
    appendChildNode(centre);
    glyph = imageNode(window);
    centre->appendChildNode(glyph);
  }
  ~ArtworkNode() override {
    // The image nodes show textures owned here, so they go first.
    while (QSGNode* child = firstChild()) {
      removeChildNode(child);
      delete child;
    }
  }
  Q_DISABLE_COPY_MOVE(ArtworkNode)

  static QSGImageNode* imageNode(QQuickWindow& window) {
    QSGImageNode* node = window.createImageNode();
    node->setFiltering(QSGTexture::Linear);
    node->setOwnsTexture(false);
    return node;
  }

  // Forgets the pieces drawn for another size or pixel ratio.
  void setLayout(const QSizeF& size, qreal pixelRatio) {
    if (size == size_ && qFuzzyCompare(pixelRatio, pixelRatio_)) return;
    size_ = size;
    pixelRatio_ = pixelRatio;
    bubbleKey_ = -1;
    glyphKey_ = -1;
    pieces_.clear();
  }

  // Forgets the pieces whose keys `unwanted` picks, unless shown.
  template <typename Unwanted>
  void dropPieces(Unwanted unwanted) {
    std::erase_if(pieces_, [&](const auto& entry) {
      return unwanted(entry.first) && entry.first != bubbleKey_ && entry.first != glyphKey_;
    });
  }

  bool hasPiece(int key) const { return pieces_.count(key) > 0; }

  // The piece under `key`, drawn by `make` the first time it is asked for.
  template <typename Make>
  const Piece& piece(int key, Make make) {
    auto found = pieces_.find(key);
    if (found == pieces_.end()) found = pieces_.emplace(key, make()).first;
    return found->second;
  }

  void show(QSGImageNode* node, int* shownKey, int key, const Piece& piece) {
    if (*shownKey == key) return;
    *shownKey = key;
    node->setTexture(piece.texture.get());
    node->setSourceRect(QRectF(QPointF(), piece.texture->textureSize()));
    node->setRect(piece.rect);
  }
  // The bubble in bands of whole texture rows, each drawn on its own. The software renderer
  // hands a blend taller than about a hundred rows to a thread pool, and waking its threads
  // costs more than the blend of a band; and bands trimmed to the round bubble leave out the
  // clear corners of its square, which would otherwise be filtered and repainted every frame.
  void showBubble(QQuickWindow& window, int key, const Piece& piece) {
    if (bubbleKey_ == key) return;
    bubbleKey_ = key;
    const std::size_t count = piece.bands.size();
    while (bubbleBands_.size() < count) {
      bubbleBands_.push_back(imageNode(window));
      body->appendChildNode(bubbleBands_.back());
    }
    while (bubbleBands_.size() > count) {
      body->removeChildNode(bubbleBands_.back());
      delete bubbleBands_.back();
      bubbleBands_.pop_back();
    }
    const QSize pixels = piece.texture->textureSize();
    const double unitsPerColumn = piece.rect.width() / pixels.width();
    const double unitsPerRow = piece.rect.height() / pixels.height();
    for (std::size_t i = 0; i < count; ++i) {
      const QRect& source = piece.bands[i];
      QSGImageNode* band = bubbleBands_[i];
      band->setTexture(piece.texture.get());
      band->setSourceRect(source);
      band->setRect(QRectF(piece.rect.left() + source.left() * unitsPerColumn,
                           piece.rect.top() + source.top() * unitsPerRow,
                           source.width() * unitsPerColumn, source.height() * unitsPerRow));
    }
  }

  void showGlyph(int key, const Piece& piece) { show(glyph, &glyphKey_, key, piece); }

  void showGlow(QQuickWindow& window, const QImage& image, const QRectF& area) {
    if (!glow) {
      glow = imageNode(window);
      body->prependChildNode(glow);
    }
    std::unique_ptr<QSGTexture> texture(window.createTextureFromImage(image));
    glow->setTexture(texture.get());
    glow->setSourceRect(QRectF(QPointF(), texture->textureSize()));
    glow->setRect(area);
    // The previous frame's texture is no longer shown.
    glowTexture_ = std::move(texture);
  }
  void hideGlow() {
    if (!glow) return;
    body->removeChildNode(glow);
    delete glow;
    glow = nullptr;
    glowTexture_.reset();
  }

  QSGTransformNode* body;
  QSGImageNode* glow = nullptr;
  QSGTransformNode* centre;
  QSGImageNode* glyph;

 private:
  QSizeF size_;
  qreal pixelRatio_ = 0;
  int bubbleKey_ = -1;
  int glyphKey_ = -1;
  std::map<int, Piece> pieces_;
  std::vector<QSGImageNode*> bubbleBands_;
  std::unique_ptr<QSGTexture> glowTexture_;
};

// `value` moved onto the nearest whole device pixel.
qreal snapped(qreal value, qreal pixelRatio) { return std::round(value * pixelRatio) / pixelRatio; }

Piece makePiece(QQuickWindow& window, const QImage& image, QPointF topLeft, qreal pixelRatio) {
  Piece piece;
  piece.texture.reset(window.createTextureFromImage(image));
  topLeft = QPointF(snapped(topLeft.x(), pixelRatio), snapped(topLeft.y(), pixelRatio));
  piece.rect = QRectF(topLeft, image.deviceIndependentSize());
  return piece;
}

}  // namespace

ConnectButtonArtwork::ConnectButtonArtwork(QQuickItem* parent)
    : QQuickItem(parent), clock_(&SystemClock::shared()), ticker_(new FrameTicker(*this)) {
  setFlag(ItemHasContents);
  QObject::connect(ticker_, &FrameTicker::tickingChanged, this,
                   &ConnectButtonArtwork::animatingChanged);
}

ConnectButtonArtwork::~ConnectButtonArtwork() = default;

void ConnectButtonArtwork::setConnected(bool connected) {
  if (connected_ == connected) return;
  connected_ = connected;
  emit appearanceChanged();
  update();
}

void ConnectButtonArtwork::setConnecting(bool connecting) {
  if (connecting_ == connecting) return;
  connecting_ = connecting;
  emit appearanceChanged();
  update();
}

bool ConnectButtonArtwork::running() const { return ticker_->isEnabled(); }

void ConnectButtonArtwork::setRunning(bool running) {
  if (ticker_->isEnabled() == running) return;
  ticker_->setEnabled(running);
  emit runningChanged();
}

bool ConnectButtonArtwork::isAnimating() const { return ticker_->isTicking(); }

void ConnectButtonArtwork::setClock(const Clock* clock) {
  clock_ = clock ? clock : &SystemClock::shared();
  update();
}

double ConnectButtonArtwork::currentTime() const {
  return clock_->nowSeconds() - kReferenceDateOffset;
}

void ConnectButtonArtwork::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  ticker_->itemChanged(change, value);
  // Drawn once it shows (see updatePaintNode).
  if (change == ItemVisibleHasChanged && value.boolValue) update();
}

void ConnectButtonArtwork::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) update();
}

QSGNode* ConnectButtonArtwork::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  const QRectF bounds = boundingRect();
  QQuickWindow* win = window();
  if (bounds.isEmpty() || !win) {
    delete old;
    return nullptr;
  }
  // A hidden button (its tab or screen not shown) draws no pictures until it shows again.
  if (!isVisible()) return old;
  auto* node = static_cast<ArtworkNode*>(old);
  // The first picture of the button is part of the window's first frame: nothing is drawn
  // ahead of need with it.
  const bool firstPaint = !node;
  if (!node) node = new ArtworkNode(*win);
  const qreal ratio = win->effectiveDevicePixelRatio();
  node->setLayout(bounds.size(), ratio);
  const double t = currentTime();
  const QPointF centre = bounds.center();

  // On the software renderer the turn is drawn into the pictures, in steps; elsewhere the
  // scene graph turns them for free.
  const bool turnDrawn = win->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
  const int turnSteps = turnDrawn ? qRound(bodyTurn(t) / kTurnStep) : 0;
  const double drawnTurn = turnSteps * kTurnStep;
  node->body->setMatrix(
      QMatrix4x4(turnDrawn ? unturnedBodyTransform(bounds, t) : bodyTransform(bounds, t)));
  const Asset bubbleAsset = connected_ ? Asset::bubbleConnected : Asset::bubbleDisconnected;
  auto bubbleKeyFor = [&](int steps) {
    return kBubbleKeyBase + int(bubbleAsset) * kBubbleKeysPerAsset + kBubbleKeysPerAsset / 2 +
           steps;
  };
  auto makeBubble = [&](int steps) {
    const QImage image = ConnectButtonPieces::render(
        bubbleAsset, bounds.size(), ratio * kBubbleOversampling, steps * kTurnStep);
    Piece piece = makePiece(*win, image,
                            ConnectButtonPieces::fittedRect(bubbleAsset, bounds).topLeft(), ratio);
    piece.opaqueRadius = ConnectButtonPieces::opaqueRadius(image);
    piece.bands = ConnectButtonPieces::bands(image, kBandRows);
    return piece;
  };
  const int bubbleKey = bubbleKeyFor(turnSteps);
  // Only the turns of the bubble on show are kept.
  node->dropPieces([&](int key) {
    return key >= kBubbleKeyBase &&
           (key - kBubbleKeyBase) / kBubbleKeysPerAsset != int(bubbleAsset);
  });
  const Piece& bubble = node->piece(bubbleKey, [&] { return makeBubble(turnSteps); });
  if (turnDrawn && !firstPaint) {
    // The other turns are drawn one per frame ahead of need, so that after the first third of a
    // second the bubble costs no more drawing than moving and scaling it.
    const int maxSteps = int(std::ceil(kMaxBodyTurn / kTurnStep));
    for (int steps = -maxSteps; steps <= maxSteps; ++steps) {
      if (node->hasPiece(bubbleKeyFor(steps))) continue;
      node->piece(bubbleKeyFor(steps), [&] { return makeBubble(steps); });
      break;
    }
  }
  node->showBubble(*win, bubbleKey, bubble);
  // Both share the transform, so a glow inside the bubble's opaque disc is never seen.
  if (ConnectButtonPieces::glowReach(bounds) > bubble.opaqueRadius) {
    QRectF area;
    const QImage image =
        ConnectButtonPieces::glow(bounds, glowPhase(t), connected_, ratio, drawnTurn, &area);
    node->showGlow(*win, image, area);
  } else {
    node->hideGlow();
  }

  if (connecting_) {
    QTransform turn;
    turn.translate(centre.x(), centre.y());
    turn.rotate(spinnerAngle(t));
    turn.translate(-centre.x(), -centre.y());
    node->centre->setMatrix(QMatrix4x4(turn));
    const int head = spinnerHead(t);
    const Piece& ring = node->piece(kSpinnerKeyBase + head, [&] {
      const qreal side = ConnectButtonPieces::kSpinnerSide;
      return makePiece(*win, ConnectButtonPieces::spinner(head, ratio),
                       centre - QPointF(side / 2, side / 2), ratio);
    });
    node->showGlyph(kSpinnerKeyBase + head, ring);
  } else {
    node->centre->setMatrix(QMatrix4x4());
    const Asset chainAsset = connected_ ? Asset::chainConnected : Asset::chainDisconnected;
    const QSizeF frameSize = connected_ ? kChainConnectedFrame : kChainDisconnectedFrame;
    const Piece& chain = node->piece(int(chainAsset), [&] {
      const QRectF frame(centre - QPointF(frameSize.width() / 2, frameSize.height() / 2),
                         frameSize);
      return makePiece(*win, ConnectButtonPieces::render(chainAsset, frameSize, ratio),
                       ConnectButtonPieces::fittedRect(chainAsset, frame).topLeft(), ratio);
    });
    node->showGlyph(int(chainAsset), chain);
  }
  return node;
}

namespace {

QTransform bodyMotion(const QRectF& bounds, double t, bool turned) {
  const double s = std::sin(1.15 * t);
  const double c = std::cos(0.82 * t);
  const QPointF centre = bounds.center();
  QTransform transform;
  transform.translate(centre.x() + 3.0 * c, centre.y() + 2.6 * s);
  if (turned) transform.rotate(ConnectButtonArtwork::bodyTurn(t));
  transform.scale(1.04 + 0.032 * s, 1.03 + 0.028 * c);
  transform.translate(-centre.x(), -centre.y());
  return transform;
}

}  // namespace

QTransform ConnectButtonArtwork::bodyTransform(const QRectF& bounds, double t) {
  return bodyMotion(bounds, t, true);
}

double ConnectButtonArtwork::bodyTurn(double t) { return kMaxBodyTurn * std::sin(1.15 * t); }

QTransform ConnectButtonArtwork::unturnedBodyTransform(const QRectF& bounds, double t) {
  return bodyMotion(bounds, t, false);
}

double ConnectButtonArtwork::glowPhase(double t) { return 1.72 * t; }

QPainterPath ConnectButtonArtwork::wavyMaskPath(const QRectF& rect, double phase,
                                                double amplitude) {
  const QPointF centre = rect.center();
  const double radius = 0.472 * std::min(rect.width(), rect.height());
  std::array<QPointF, kMaskPoints> points;
  for (int i = 0; i < kMaskPoints; ++i) {
    const double theta = 2.0 * std::numbers::pi * i / kMaskPoints;
    const double rho = radius + amplitude * std::sin(3.0 * theta + phase) +
                       0.45 * amplitude * std::cos(5.0 * theta - 0.72 * phase);
    points[i] = centre + QPointF(rho * std::cos(theta), rho * std::sin(theta));
  }
  auto at = [&points](int i) { return points[(i % kMaskPoints + kMaskPoints) % kMaskPoints]; };
  QPainterPath path(points[0]);
  for (int i = 0; i < kMaskPoints; ++i) {
    const QPointF first = at(i) + 0.18 * (at(i + 1) - at(i - 1));
    const QPointF second = at(i + 1) - 0.18 * (at(i + 2) - at(i));
    path.cubicTo(first, second, at(i + 1));
  }
  path.closeSubpath();
  return path;
}

int ConnectButtonArtwork::spinnerHead(double t) {
  const auto twelfths = static_cast<long long>(std::trunc(12.0 * t));
  return static_cast<int>(((twelfths % kCapsules) + kCapsules) % kCapsules);
}

double ConnectButtonArtwork::capsuleOpacity(int index, int head) {
  const int behind = ((index - head) % kCapsules + kCapsules) % kCapsules;
  return std::max(1.0 - 0.07 * behind, 0.18);
}

double ConnectButtonArtwork::spinnerAngle(double t) {
  const double angle = std::fmod(220.0 * t, 360.0);
  return angle < 0 ? angle + 360.0 : angle;
}

QColor ConnectButtonArtwork::glowColor(bool connected) {
  if (connected) return QColor::fromRgbF(0.72f, 1.0f, 0.88f, 0.18f);
  QColor color = paletteSlate();
  color.setAlphaF(0.09f);
  return color;
}

}  // namespace corvane
