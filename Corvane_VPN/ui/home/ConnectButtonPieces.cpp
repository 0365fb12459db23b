#include "ui/home/ConnectButtonPieces.h"

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QtMath>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "app/Palette.h"
#include "ui/home/ConnectButtonArtwork.h"
#include "ui/home/LatencyColor.h"

namespace corvane::ConnectButtonPieces {

namespace {

constexpr std::size_t kAssetCount = 4;
// The glow's outline sits this far inside the button on every side.
constexpr double kGlowInset = 26;
constexpr double kGlowAmplitude = 9;
// A translucent edge this wide stands in for a blur of radius 2.2.
constexpr double kGlowEdgeWidth = 4.4;
// One image pixel of antialiasing beyond the outline.
constexpr double kAntialiasMargin = 1;

QString resourcePath(Asset asset) {
  switch (asset) {
    case Asset::bubbleConnected:
      return QStringLiteral(":/corvane/ui/BubbleConnected.svg");
    case Asset::bubbleDisconnected:
      return QStringLiteral(":/corvane/ui/BubbleDisconnected.svg");
    case Asset::chainConnected:
      return QStringLiteral(":/corvane/ui/ChainConnected.svg");
    case Asset::chainDisconnected:
      return QStringLiteral(":/corvane/ui/ChainDisconnected.svg");
  }
  Q_UNREACHABLE();
}

// `size` scaled to fit inside `frame`, centred in it.
QRectF fitted(QSizeF size, const QRectF& frame) {
  if (size.isEmpty()) return frame;
  size.scale(frame.size(), Qt::KeepAspectRatio);
  QRectF rect(QPointF(), size);
  rect.moveCenter(frame.center());
  return rect;
}

// A transparent image covering `size` item units at `pixelRatio`.
QImage blank(const QSizeF& size, qreal pixelRatio) {
  QImage image(std::max(1, qCeil(size.width() * pixelRatio)),
               std::max(1, qCeil(size.height() * pixelRatio)), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixelRatio);
  image.fill(Qt::transparent);
  return image;
}

// The asset's own size, read from its file the first time it is asked for: a fitted rectangle
// is asked for with every picture drawn, and parsing the file for it each time cost as much as
// drawing the chain.
QSizeF defaultSize(Asset asset) {
  static std::array<std::once_flag, kAssetCount> read;
  static std::array<QSizeF, kAssetCount> sizes;
  const auto index = std::size_t(asset);
  std::call_once(read[index], [index] {
    sizes[index] = QSvgRenderer(resourcePath(Asset(index))).defaultSize();
  });
  return sizes[index];
}

}  // namespace

QRectF fittedRect(Asset asset, const QRectF& frame) { return fitted(defaultSize(asset), frame); }

QImage render(Asset asset, const QSizeF& frame, qreal pixelRatio, double degrees) {
  QSvgRenderer renderer(resourcePath(asset));
  const QRectF target = fitted(renderer.defaultSize(), QRectF(QPointF(), frame));
  QImage image = blank(target.size(), pixelRatio);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QPointF centre(target.width() / 2, target.height() / 2);
  painter.translate(centre);
  painter.rotate(degrees);
  painter.translate(-centre);
  renderer.render(&painter, QRectF(QPointF(), target.size()));
  return image;
}

QImage spinner(int head, qreal pixelRatio) {
  QImage image = blank(QSizeF(kSpinnerSide, kSpinnerSide), pixelRatio);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(kSpinnerSide / 2, kSpinnerSide / 2);
  painter.setPen(Qt::NoPen);
  // 4 wide and 13 high, its centre 24 above the ring's centre.
  const QRectF capsule(-2.0, -24.0 - 13.0 / 2, 4.0, 13.0);
  for (int i = 0; i < ConnectButtonArtwork::kCapsules; ++i) {
    QColor color = standardGray();
    color.setAlphaF(ConnectButtonArtwork::capsuleOpacity(i, head));
    painter.setBrush(color);
    painter.drawRoundedRect(capsule, 2.0, 2.0);
    painter.rotate(30.0);
  }
  return image;
}

double glowReach(const QRectF& bounds) {
  const QRectF mask = bounds.adjusted(kGlowInset, kGlowInset, -kGlowInset, -kGlowInset);
  const double radius = 0.472 * std::max(0.0, std::min(mask.width(), mask.height()));
  return radius + 1.45 * kGlowAmplitude + kGlowEdgeWidth / 2 + kAntialiasMargin;
}

QImage glow(const QRectF& bounds, double phase, bool connected, qreal pixelRatio, double degrees,
            QRectF* area) {
  const double reach = glowReach(bounds);
  const QRectF square(bounds.center() - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
  QImage image = blank(square.size(), pixelRatio);
  if (area) *area = QRectF(square.topLeft(), image.deviceIndependentSize());
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(bounds.center() - square.topLeft());
  painter.rotate(degrees);
  painter.translate(-bounds.center());
  const QPainterPath mask = ConnectButtonArtwork::wavyMaskPath(
      bounds.adjusted(kGlowInset, kGlowInset, -kGlowInset, -kGlowInset), phase, kGlowAmplitude);
  const QColor fill = ConnectButtonArtwork::glowColor(connected);
  QColor edge = fill;
  edge.setAlphaF(fill.alphaF() * 0.5f);
  painter.setPen(QPen(edge, kGlowEdgeWidth));
  painter.setBrush(fill);
  painter.drawPath(mask);
  return image;
}

std::vector<QRect> bands(const QImage& source, int maxRows) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The first and last column that shows, per row; an empty range where nothing does.
  std::vector<std::pair<int, int>> shown(image.height(), {image.width(), -1});
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(line[x]) == 0) continue;
      shown[y].first = std::min(shown[y].first, x);
      shown[y].second = x;
    }
  }
  std::vector<QRect> result;
  const int rows = std::max(1, maxRows);
  const int count = (image.height() + rows - 1) / rows;
  for (int i = 0; i < count; ++i) {
    // Bands of nearly equal height.
    const int top = image.height() * i / count;
    const int bottom = image.height() * (i + 1) / count;
    int left = image.width();
    int right = -1;
    for (int y = top; y < bottom; ++y) {
      left = std::min(left, shown[y].first);
      right = std::max(right, shown[y].second);
    }
    if (right < left) continue;
    left = std::max(0, left - 1);
    right = std::min(image.width() - 1, right + 1);
    result.emplace_back(left, top, right - left + 1, bottom - top);
  }
  return result;
}

double opaqueRadius(const QImage& source) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const double cx = image.width() / 2.0;
  const double cy = image.height() / 2.0;
  // Half a pixel's diagonal: a pixel that shows through may start that much nearer the centre.
  constexpr double kHalfDiagonal = 0.7072;
  // Compared squared; the one square root is taken at the end.
  double nearestSquared = std::numeric_limits<double>::infinity();
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const double dy = y + 0.5 - cy;
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(line[x]) == 255) continue;
      const double dx = x + 0.5 - cx;
      nearestSquared = std::min(nearestSquared, dx * dx + dy * dy);
    }
  }
  double nearest =
      std::isinf(nearestSquared) ? std::hypot(cx, cy) : std::sqrt(nearestSquared) - kHalfDiagonal;
  // An image opaque to its edges is only known to cover the disc inside them.
  nearest = std::min({nearest, cx, cy});
  return std::max(0.0, nearest) / image.devicePixelRatio();
}

}  // namespace corvane::ConnectButtonPieces
