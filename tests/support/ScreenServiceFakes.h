#pragma once

#include "platform/ScenePhase.h"
#include "support/ManualDelay.h"
#include "support/RecordingClipboard.h"
#include "support/RecordingShareService.h"
#include "support/RecordingUrlOpener.h"

namespace corvane::test {

// What the screen factories are handed from the platform, as fakes a test drives and reads: a
// scene phase that starts active, an opener, a clipboard and a share service that record, and
// waits that end when the test moves their time on.
struct ScreenServiceFakes {
  ScenePhase scene{true};
  RecordingUrlOpener opener;
  RecordingClipboard clipboard;
  RecordingShareService share;
  ManualDelay delay;
};

}  // namespace corvane::test
