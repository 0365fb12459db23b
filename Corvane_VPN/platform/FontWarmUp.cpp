#include "platform/FontWarmUp.h"

#include <fontconfig/fontconfig.h>

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QThreadPool>

namespace corvane {

namespace {

Q_LOGGING_CATEGORY(lcFonts, "com.velmora.corvane.fonts")

// Added to the system's configuration, not in place of it.
constexpr char kRejectWebFonts[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont>
    <rejectfont>
      <glob>*.woff</glob>
      <glob>*.woff2</glob>
    </rejectfont>
  </selectfont>
</fontconfig>
)";

// The system's configuration plus kRejectWebFonts, made current for the process. Left to
// fontconfig's own start (Qt's) when any step fails.
void configureFontconfig() {
  FcConfig* config = FcInitLoadConfig();
  if (!config) return;
  const bool ready =
      FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kRejectWebFonts),
                                     FcTrue) &&
      FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
  if (!ready) qCWarning(lcFonts) << "the process's font configuration could not be set up";
  // The current configuration holds its own reference.
  FcConfigDestroy(config);
}

}  // namespace

void FontWarmUp::start() {
  QThreadPool::globalInstance()->start([] {
    configureFontconfig();
    QFontDatabase::families();
  });
}

}  // namespace corvane
