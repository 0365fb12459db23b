#pragma once

namespace corvane {

// The font work of the first frame, begun before the screens are built. Call once, on the GUI
// thread, after the application object exists and before any text is laid out.
//
// - fontconfig is set up for this process without the web copies (WOFF, WOFF2) of installed
//   fonts. Debian installs the icon font both as TrueType and as WOFF2, and the font list then
//   serves the WOFF2 copy, which FreeType decompresses into memory on every open.
// - Qt's font list for the process is read on a pool thread, while the GUI thread goes on with
//   the rest of the start; text layout on the GUI thread waits for it where it needs it.
class FontWarmUp final {
 public:
  static void start();
};

}  // namespace corvane
