#pragma once

#include <QColor>
#include <QMetaType>
#include <QObject>
#include <QString>

namespace corvane {

// The colours and logo every screen draws with. Fixed at start-up, except `secondaryText`, which
// follows the light or dark appearance of the desktop.
class AppTheme final {
  Q_GADGET
  Q_PROPERTY(QColor background MEMBER background CONSTANT)
  Q_PROPERTY(QColor surface MEMBER surface CONSTANT)
  Q_PROPERTY(QColor selectionSurface MEMBER selectionSurface CONSTANT)
  Q_PROPERTY(QColor primaryText MEMBER primaryText CONSTANT)
  Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
  Q_PROPERTY(QColor divider MEMBER divider CONSTANT)
  Q_PROPERTY(QString logoAssetName MEMBER logoAssetName CONSTANT)

 public:
  // Transparent background, white surface at 0.24, the palette green at 0.1 for selections, the
  // palette ink for text, black dividers at 0.1, the "LogoBlackGreen" logo.
  static AppTheme standard();

  // The desktop's secondary label colour: its window text colour at half opacity, read at the
  // moment of the call.
  QColor secondaryText() const;

  QColor background;
  QColor surface;
  QColor selectionSurface;
  QColor primaryText;
  QColor divider;
  QString logoAssetName;
};

}  // namespace corvane

Q_DECLARE_METATYPE(corvane::AppTheme)
