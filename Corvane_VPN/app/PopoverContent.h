#pragma once

class QQuickView;

namespace corvane {

// What the popover shows: the root view with its screens. The screens' layer builds it and the
// application hands it to the delegate (MacAppDelegate::Platform::makeContent), so that app/ never
// depends on the screens.
class PopoverContent {
 public:
  virtual ~PopoverContent() = default;
  // Prepares the view's QML engine and loads the root view into it, not shown yet. Returns
  // whether the root view loaded.
  virtual bool load(QQuickView& view) = 0;
  // The popover shows the root view: `firstTime` at the first showing (the start-up work begins),
  // and again at every later showing.
  virtual void shown(bool firstTime) = 0;
};

}  // namespace corvane
