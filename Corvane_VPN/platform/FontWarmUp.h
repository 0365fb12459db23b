#pragma once

namespace corvane {

// The font work of the first frame, done on a pool thread while the GUI thread goes on with the
// rest of the start. Call once, on the GUI thread, after the application object exists and
// before any text is laid out.
//
// - fontconfig is set up for this process without the web copies (WOFF, WOFF2) of installed
//   fonts. Debian installs the icon font both as TrueType and as WOFF2, and the font list then
//   serves the WOFF2 copy, which FreeType decompresses into memory on every open.
// - Then Qt's font list for the process is read; text layout on the GUI thread waits for it
//   where it needs it.
//
// Should the GUI thread lay out text before the configuration is in place, Qt reads the fonts
// with the system's configuration as it always did: the web copies stay, nothing else changes
// (fontconfig swaps its current configuration atomically).
class FontWarmUp final {
 public:
  static void start();
};

}  // namespace corvane
