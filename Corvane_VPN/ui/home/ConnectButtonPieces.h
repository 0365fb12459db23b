#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <vector>

namespace corvane {

// The pictures the connect button is put together from. The bubble, the chain glyphs and the
// twelve spinner rings never change between frames, so each is drawn once at the size it is shown
// at and then only moved; the glow changes its outline every frame and is drawn for each.
// Every image carries the device pixel ratio it was drawn at, so it covers its rectangle in item
// units whatever that ratio is.
namespace ConnectButtonPieces {

enum class Asset { bubbleConnected, bubbleDisconnected, chainConnected, chainDisconnected };

// Where `asset` sits when scaled to fit `frame` and centred in it.
QRectF fittedRect(Asset asset, const QRectF& frame);
// `asset` drawn to fit `frame`, at `pixelRatio` image pixels per item unit, from the image's top
// left corner, turned by `degrees` about its centre; the image may reach up to one pixel beyond
// the fitted size.
QImage render(Asset asset, const QSizeF& frame, qreal pixelRatio, double degrees = 0);

// The side of the square the spinner ring is drawn in.
constexpr qreal kSpinnerSide = 70;
// The twelve capsules unrotated, the one at `head` fully opaque, centred in the square.
QImage spinner(int head, qreal pixelRatio);

// The glow of a button with `bounds` at `phase`: its wavy outline filled and softened, turned by
// `degrees` about the centre. `area` receives the square (in item units) the image covers.
QImage glow(const QRectF& bounds, double phase, bool connected, qreal pixelRatio, double degrees,
            QRectF* area);
// How far from the centre the glow of a button with `bounds` can reach at any phase.
double glowReach(const QRectF& bounds);

// The picture cut into horizontal bands of at most `maxRows` rows, each as narrow as the pixels
// that show in it plus one clear column on either side (so that filtering fades its edge out as
// it would over the whole picture); rows where nothing shows are left out. In image pixels.
std::vector<QRect> bands(const QImage& image, int maxRows);

// The radius of the largest disc around the image's centre in which every pixel is fully opaque,
// in item units; 0 when the centre itself shows through.
double opaqueRadius(const QImage& image);

}  // namespace ConnectButtonPieces

}  // namespace corvane
