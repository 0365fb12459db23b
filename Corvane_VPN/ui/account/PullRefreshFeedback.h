#pragma once

#include <QColor>
#include <QString>

namespace corvane {

// The result text the Me screen shows in its pull header after a release, with its colour.
struct PullRefreshFeedback {
  QString text;  // already in the current language
  QColor tint;

  friend bool operator==(const PullRefreshFeedback&, const PullRefreshFeedback&) = default;
};

}  // namespace corvane
