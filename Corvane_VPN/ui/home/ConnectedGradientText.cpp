/*
 * Paints one line of text as a moving gradient cut to the shape of its glyphs. Changes of text,
 * font, size, clock or visibility ask for a repaint, and updatePaintNode does the drawing: it
 * rasterises the glyphs only when their key changes, fills a new image with the gradient for the
 * clock's time, masks it with the glyphs and uploads it. The pulse is a matrix on the node, so it
 * needs no new glyphs. Measuring runs apart from painting, once the component is complete and the
 * item visible.
 */
#include "ui/home/ConnectedGradientText.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QSGTransformNode>
#include <QtMath>
#include <cmath>
#include <memory>

#include "app/Palette.h"
#include "support/Clock.h"
#include "ui/home/ConnectButtonArtwork.h"
#include "ui/home/FrameTicker.h"

namespace corvane {

namespace {

QColor withAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// The scale of the pulse, about the item's centre, over the text drawn for the current text,
// font, size and pixel ratio: the glyphs' coverage, kept, and the coloured frame made from it.
class GradientTextNode final : public QSGTransformNode {
 public:
  explicit GradientTextNode(QQuickWindow& window) : image(window.createImageNode()) {
    image->setFiltering(QSGTexture::Linear);
    // The unique_ptr below owns the texture; ownership here as well would delete it twice.
    image->setOwnsTexture(false);
    appendChildNode(image);
  }
  ~GradientTextNode() override {
    // The image node shows a texture owned here, so it goes first.
    removeChildNode(image);
    // Members are destroyed after this body, so the texture outlives the image node; being off the
    // child list, the node is not deleted again by the base class.
    delete image;
  }
  Q_DISABLE_COPY_MOVE(GradientTextNode)

  void show(QQuickWindow& window, const QImage& frame) {
    std::unique_ptr<QSGTexture> next(window.createTextureFromImage(frame));
    image->setTexture(next.get());
    image->setSourceRect(QRectF(QPointF(), next->textureSize()));
    image->setRect(QRectF(QPointF(), frame.deviceIndependentSize()));
    // Replaced only now that the image node points at the new texture; earlier, the node would
    // hold a freed one.
    texture = std::move(next);
  }

  QSGImageNode* image;
  std::unique_ptr<QSGTexture> texture;
  // Empty in a new node and so unlike any built key, which makes the first paint draw the glyphs.
  QString coverageKey;
  QImage coverage;
  // Bounds of the glyph outlines in item units; the gradient is spread over these, not over the
  // whole item.
  QRectF inkBox;
};

}  // namespace

ConnectedGradientText::ConnectedGradientText(QQuickItem* parent)
    : QQuickItem(parent), clock_(&SystemClock::shared()), ticker_(new FrameTicker(*this)) {
  // Without this flag the scene graph would not call updatePaintNode.
  setFlag(ItemHasContents);
  QObject::connect(ticker_, &FrameTicker::tickingChanged, this,
                   &ConnectedGradientText::animatingChanged);
}

ConnectedGradientText::~ConnectedGradientText() = default;

void ConnectedGradientText::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  // Before completion the measuring is left to componentComplete.
  if (isComponentComplete()) updateImplicitSize();
  emit textChanged();
  update();
}

void ConnectedGradientText::setPixelSize(qreal size) {
  if (qFuzzyCompare(pixelSize_, size)) return;
  pixelSize_ = size;
  if (isComponentComplete()) updateImplicitSize();
  emit textChanged();
  update();
}

void ConnectedGradientText::setFontFamily(const QString& family) {
  if (fontFamily_ == family) return;
  fontFamily_ = family;
  if (isComponentComplete()) updateImplicitSize();
  emit textChanged();
  update();
}

bool ConnectedGradientText::running() const { return ticker_->isEnabled(); }

void ConnectedGradientText::setRunning(bool running) {
  if (ticker_->isEnabled() == running) return;
  ticker_->setEnabled(running);
  emit runningChanged();
}

bool ConnectedGradientText::isAnimating() const { return ticker_->isTicking(); }

void ConnectedGradientText::setClock(const Clock* clock) {
  // Null selects the system clock, so painting can use clock_ unchecked. The clock is not owned
  // and must outlive its use here.
  clock_ = clock ? clock : &SystemClock::shared();
  update();
}

// Swings between 0.988 and 1.012 about every 5.7 seconds, within the 1.02 that measure allows for.
double ConnectedGradientText::pulseScale(double t) { return 1.0 + 0.012 * std::sin(1.1 * t); }

std::pair<double, double> ConnectedGradientText::gradientSpan(double t) {
  const double e = 0.14 * (std::sin(0.75 * t) + 1.0);
  return {e - 0.15, 0.86 + e};
}

QFont ConnectedGradientText::font() const {
  QFont font(fontFamily_);
  font.setPixelSize(qRound(pixelSize_));
  font.setBold(true);
  return font;
}

void ConnectedGradientText::updateImplicitSize() {
  // Stays set while hidden; itemChange measures when the item shows.
  measurePending_ = !isVisible();
  if (!measurePending_) measure();
}

// An advance of 120.5 gives 122.91, rounded up to 123, plus 4: a width of 127.
void ConnectedGradientText::measure() {
  const QFontMetricsF metrics(font());
  // Room for the pulse.
  setImplicitWidth(std::ceil(metrics.horizontalAdvance(text_) * 1.02) + 4);
  setImplicitHeight(std::ceil(metrics.height() * 1.02));
}

void ConnectedGradientText::componentComplete() {
  QQuickItem::componentComplete();
  // Measured once with every property the screen sets, not once per property.
  updateImplicitSize();
}

void ConnectedGradientText::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  ticker_->itemChanged(change, value);
  if (change == ItemVisibleHasChanged && value.boolValue) {
    if (measurePending_) updateImplicitSize();
    // Drawn once it shows (see updatePaintNode).
    update();
  }
}

void ConnectedGradientText::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) update();
}

QSGNode* ConnectedGradientText::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  QQuickWindow* win = window();
  if (width() <= 0 || height() <= 0 || text_.isEmpty() || !win) {
    delete old;
    return nullptr;
  }
  // A hidden title draws nothing until it shows again.
  if (!isVisible()) return old;
  auto* node = static_cast<GradientTextNode*>(old);
  if (!node) node = new GradientTextNode(*win);
  const qreal ratio = win->effectiveDevicePixelRatio();
  const QSizeF size = boundingRect().size();

  const QFont textFont = font();
  // Holds all that shapes the glyph image. Time is left out, as it affects only the gradient and
  // the pulse.
  const QString key = QStringLiteral("%1|%2|%3x%4@%5")
                          .arg(text_, textFont.key())
                          .arg(size.width())
                          .arg(size.height())
                          .arg(ratio);
  if (node->coverageKey != key) {
    node->coverageKey = key;
    const QFontMetricsF metrics(textFont);
    // The baseline's left end, with the text centred both ways: height 40, font height 34 and
    // ascent 27 put it at y = 3 + 27 = 30.
    const QPointF origin((size.width() - metrics.horizontalAdvance(text_)) / 2,
                         (size.height() - metrics.height()) / 2 + metrics.ascent());
    QPainterPath path;
    path.addText(origin, textFont, text_);
    node->inkBox = path.boundingRect();
    node->coverage = QImage(qCeil(size.width() * ratio), qCeil(size.height() * ratio),
                            QImage::Format_ARGB32_Premultiplied);
    node->coverage.setDevicePixelRatio(ratio);
    node->coverage.fill(Qt::transparent);
    QPainter painter(&node->coverage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
  }

  const double t = clock_->nowSeconds() - ConnectButtonArtwork::kReferenceDateOffset;
  const QRectF& box = node->inkBox;
  const auto [from, to] = gradientSpan(t);
  // With the box at 10 and 200 wide, t = 0 runs the gradient from about 8 to 210.
  QLinearGradient gradient(box.left() + from * box.width(), 0, box.left() + to * box.width(), 0);
  gradient.setColorAt(0.0, withAlpha(paletteInk(), 0.82));
  gradient.setColorAt(1.0 / 3, withAlpha(paletteGreen(), 0.92));
  gradient.setColorAt(2.0 / 3, paletteGreen());
  gradient.setColorAt(1.0, paletteGreen());
  QImage frame(node->coverage.size(), QImage::Format_ARGB32_Premultiplied);
  frame.setDevicePixelRatio(ratio);
  {
    QPainter painter(&frame);
    // Source overwrites the image's uninitialised pixels instead of blending with them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(QPointF(), size), gradient);
    // Keeps the gradient scaled by the glyphs' alpha, so their black never shows: 0.82 under half
    // coverage becomes 0.41.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(QPointF(), node->coverage);
  }
  node->show(*win, frame);

  const double scale = pulseScale(t);
  QTransform pulse;
  // The last call applies first: centre to the origin, scale, move back. At 1.012 a 200 wide
  // item's left edge lands at -1.2.
  pulse.translate(size.width() / 2, size.height() / 2);
  pulse.scale(scale, scale);
  pulse.translate(-size.width() / 2, -size.height() / 2);
  node->setMatrix(QMatrix4x4(pulse));
  return node;
}

}  // namespace corvane
