#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <QTextLayout>

namespace corvane::test {

// The glyph runs that draw `text` in `font` on one line: each run is drawn by one font file.
inline QList<QGlyphRun> glyphRuns(const QFont& font, const QString& text) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  return layout.glyphRuns();
}

// The families of the fonts that actually draw `text` in `font`, after the fallback from the
// requested family, in the order they first appear.
inline QStringList drawingFamilies(const QFont& font, const QString& text) {
  QStringList families;
  for (const QGlyphRun& run : glyphRuns(font, text)) families.append(run.rawFont().familyName());
  families.removeDuplicates();
  return families;
}

}  // namespace corvane::test
