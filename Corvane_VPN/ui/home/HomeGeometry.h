#pragma once

#include <QObject>
#include <QSizeF>

namespace corvane {

// Where the home screen puts its pieces for an offered size; a size that is not finite and
// positive in a direction falls back to 390 wide or 844 high.
struct HomeGeometry {
  Q_GADGET
  Q_PROPERTY(qreal width MEMBER width)
  Q_PROPERTY(qreal height MEMBER height)
  Q_PROPERTY(qreal diameter MEMBER diameter)
  Q_PROPERTY(qreal buttonCenterY MEMBER buttonCenterY)
  Q_PROPERTY(qreal statusTitleCenterY MEMBER statusTitleCenterY)
  Q_PROPERTY(qreal regionRowCenterY MEMBER regionRowCenterY)
  Q_PROPERTY(qreal regionRowWidth MEMBER regionRowWidth)
  Q_PROPERTY(qreal regionRowHeight MEMBER regionRowHeight)

 public:
  qreal width = 0;
  qreal height = 0;
  qreal diameter = 0;
  qreal buttonCenterY = 0;
  qreal statusTitleCenterY = 0;
  qreal regionRowCenterY = 0;
  qreal regionRowWidth = 0;
  qreal regionRowHeight = 46;

  static HomeGeometry forSize(QSizeF offered);
};

}  // namespace corvane
