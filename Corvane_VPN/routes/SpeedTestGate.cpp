/*
 * Keeps a running flag and the end of the cooldown as a wall-clock time, always measured against
 * the `now` that the caller passes. A begin is refused while either holds; finish() clears the
 * flag and starts a fresh cooldown.
 */
#include "routes/SpeedTestGate.h"

namespace corvane {

namespace {

constexpr qint64 kCooldownMs = static_cast<qint64>(SpeedTestGate::kCooldownSeconds * 1000);
constexpr qint64 kMsPerSecond = 1000;

}  // namespace

SpeedTestGate::SpeedTestGate(std::optional<QDateTime> lastCompletedAt) {
  if (lastCompletedAt && lastCompletedAt->isValid()) {
    cooldownUntil_ = lastCompletedAt->addMSecs(kCooldownMs);
  }
}

void SpeedTestGate::clampCooldown(const QDateTime& now) {
  if (!cooldownUntil_) return;
  const QDateTime latest = now.addMSecs(kCooldownMs);
  if (*cooldownUntil_ > latest) cooldownUntil_ = latest;
}

qint64 SpeedTestGate::remainingCooldownSeconds(const QDateTime& now) {
  clampCooldown(now);
  if (!cooldownUntil_) return 0;
  const qint64 leftMs = now.msecsTo(*cooldownUntil_);
  if (leftMs <= 0) return 0;
  // Rounds up, so 1 ms left gives (1 + 999) / 1000 = 1 and tryBegin() still refuses.
  return (leftMs + kMsPerSecond - 1) / kMsPerSecond;
}

bool SpeedTestGate::tryBegin(const QDateTime& now) {
  if (running_) return false;
  if (remainingCooldownSeconds(now) >= 1) return false;
  running_ = true;
  return true;
}

void SpeedTestGate::finish(const QDateTime& now) {
  running_ = false;
  cooldownUntil_ = now.addMSecs(kCooldownMs);
}

}  // namespace corvane
