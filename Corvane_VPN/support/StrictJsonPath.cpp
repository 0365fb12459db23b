/*
 * Renders a path by walking from the innermost frame up to the root, then writing the frames in
 * reverse.
 */
#include "support/StrictJsonPath.h"

#include <vector>

namespace corvane {

QString StrictJsonPath::toString() const {
  std::vector<const StrictJsonPath*> frames;
  for (const StrictJsonPath* frame = this; frame->parent_ != nullptr; frame = frame->parent_) {
    frames.push_back(frame);
  }
  QString text;
  for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
    const StrictJsonPath& frame = **it;
    if (frame.index_ >= 0) {
      text += QLatin1Char('[') + QString::number(frame.index_) + QLatin1Char(']');
    } else {
      // No dot leads the text: nodes, 3, host give "nodes[3].host".
      if (!text.isEmpty()) text += QLatin1Char('.');
      text += frame.key_.toString();
    }
  }
  return text;
}

}  // namespace corvane
