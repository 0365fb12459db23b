#include "platform/FontWarmUp.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QStringList>
#include <QThreadPool>

namespace corvane {
namespace {

// The font files `config` offers.
QStringList fontFiles(FcConfig* config) {
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  QStringList files;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch) {
      files << QString::fromUtf8(reinterpret_cast<const char*>(file));
    }
  }
  if (fonts) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return files;
}

bool isWebFont(const QString& file) {
  return file.endsWith(QLatin1String(".woff")) || file.endsWith(QLatin1String(".woff2"));
}

// The icon font is installed both as TrueType and as WOFF2: after the warm-up the process sees
// only the TrueType file, and the family is still there for the screens.
TEST(FontWarmUpTest, TheProcessSeesNoWebCopiesAndKeepsTheirFamilies) {
  FcConfig* system = FcInitLoadConfigAndFonts();
  ASSERT_NE(system, nullptr);
  const QStringList systemFiles = fontFiles(system);
  FcConfigDestroy(system);
  if (std::none_of(systemFiles.begin(), systemFiles.end(), isWebFont)) {
    GTEST_SKIP() << "no WOFF or WOFF2 font is installed";
  }

  FontWarmUp::start();
  QThreadPool::globalInstance()->waitForDone();

  const QStringList files = fontFiles(nullptr);
  EXPECT_FALSE(files.isEmpty());
  for (const QString& file : files) EXPECT_FALSE(isWebFont(file)) << file.toStdString();
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Material Icons")));
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Noto Sans")));
}

}  // namespace
}  // namespace corvane
