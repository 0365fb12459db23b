#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace corvane::bench {

// The measurement both start-up children share (the application and the empty window it is
// compared with), so that the two figures mean the same thing.

inline constexpr qint64 kIdleAfterStartMs = 5000;

inline qint64 monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

inline qint64 residentKb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  }
  return -1;
}

// What a child measures: the first frame only, or the resident memory 5 s after its start.
enum class ChildMode { frame, rss };

// Prints "frame NS" (monotonic clock) at the first frame `window` swaps. In `rss` mode it then
// runs `hide` on the next turn of the event loop (shown once, then hidden as after a click
// elsewhere) and prints "rss KB" 5 s after `startNs`; the application exits after the last
// figure.
inline void reportFirstFrame(QQuickWindow& window, ChildMode mode, qint64 startNs,
                             std::function<void()> hide) {
  auto framed = std::make_shared<bool>(false);
  QObject::connect(&window, &QQuickWindow::frameSwapped, qApp, [=] {
    if (*framed) return;
    *framed = true;
    std::printf("frame %lld\n", static_cast<long long>(monotonicNs()));
    std::fflush(stdout);
    if (mode == ChildMode::frame) {
      QCoreApplication::exit(0);
      return;
    }
    QTimer::singleShot(0, qApp, hide);
    const qint64 elapsedMs = (monotonicNs() - startNs) / 1'000'000;
    QTimer::singleShot(std::max<qint64>(0, kIdleAfterStartMs - elapsedMs), qApp, [] {
      std::printf("rss %lld\n", static_cast<long long>(residentKb()));
      std::fflush(stdout);
      QCoreApplication::exit(0);
    });
  });
}

}  // namespace corvane::bench
