#pragma once

#include <QAnyStringView>
#include <QString>

namespace corvane {

// Where a decoder stands inside a JSON document, e.g. `nodes[3].host`. A path is a chain of
// stack frames: a child points at its parent and is only valid while the parent lives, so paths
// are passed down by reference during one decoding call and never stored. The text is built only
// when an error needs it.
class StrictJsonPath final {
 public:
  StrictJsonPath() = default;
  StrictJsonPath(const StrictJsonPath&) = delete;
  StrictJsonPath& operator=(const StrictJsonPath&) = delete;

  // `key` must outlive the returned path (keys are literals or strings held by the caller).
  StrictJsonPath key(QAnyStringView key) const { return StrictJsonPath(this, key, -1); }
  StrictJsonPath index(qsizetype index) const { return StrictJsonPath(this, {}, index); }

  // "" for the document itself.
  QString toString() const;

 private:
  StrictJsonPath(const StrictJsonPath* parent, QAnyStringView key, qsizetype index)
      : parent_(parent), key_(key), index_(index) {}

  const StrictJsonPath* parent_ = nullptr;
  QAnyStringView key_;
  qsizetype index_ = -1;
};

}  // namespace corvane
