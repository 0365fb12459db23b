#include "tunnel/DiagnosticsLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>

#include "support/AtomicFile.h"
#include "support/Clock.h"

namespace corvane {

namespace {

constexpr auto kLogFileName = "CorvaneVPNDiagnostics.log";
constexpr mode_t kLogFileMode = 0600;

// The newest `keepBytes` of `content`, moved forward to the start of a line so that the kept
// text never begins inside a line (or inside a multi-byte character).
QByteArray tailAtLineBoundary(const QByteArray& content, qint64 keepBytes) {
  if (keepBytes <= 0) return {};
  if (content.size() <= keepBytes) return content;
  qsizetype start = content.size() - keepBytes;
  if (content.at(start - 1) != '\n') {
    const qsizetype newline = content.indexOf('\n', start);
    if (newline < 0) return {};
    start = newline + 1;
  }
  return content.mid(start);
}

bool writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

int openForAppend(const QByteArray& path) {
  int fd;
  do {
    fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                kLogFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

QStringList nonEmptyLines(const QByteArray& content) {
  return QString::fromUtf8(content).split(u'\n', Qt::SkipEmptyParts);
}

}  // namespace

DiagnosticsLog::DiagnosticsLog(AppGroupContainer container, const Clock& clock)
    : container_(std::move(container)), clock_(clock) {}

std::optional<QString> DiagnosticsLog::diagnosticsLogPath() const {
  const auto& directory = container_.directory();
  if (!directory) return std::nullopt;
  return QDir(*directory).filePath(QLatin1String(kLogFileName));
}

QString DiagnosticsLog::escapedOutsideText(const QString& text) {
  QString escaped;
  escaped.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'\\':
        escaped += QLatin1String("\\\\");
        continue;
      case u'\n':
        escaped += QLatin1String("\\n");
        continue;
      case u'\r':
        escaped += QLatin1String("\\r");
        continue;
      case u'\t':
        escaped += QLatin1String("\\t");
        continue;
      default:
        break;
    }
    const char16_t code = c.unicode();
    const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
    const bool separator = code == 0x2028 || code == 0x2029;
    if (control || separator) {
      escaped += QLatin1String("\\u{") +
                 QString::number(int(code), 16).toUpper().rightJustified(4, u'0') + u'}';
      continue;
    }
    escaped += c;
  }
  return escaped;
}

void DiagnosticsLog::appendDiagnostic(const QString& message) const {
  const auto path = diagnosticsLogPath();
  if (!path) return;
  const QString timestamp = clock_.now().toUTC().toString(Qt::ISODate);
  const QByteArray line = (timestamp + u' ' + message + u'\n').toUtf8();
  const QByteArray encodedPath = QFile::encodeName(*path);

  int fd = openForAppend(encodedPath);
  if (fd < 0 && errno == ENOENT && container_.ensureExists()) fd = openForAppend(encodedPath);
  // A log that cannot be opened loses this line; its existing content stays as it is.
  if (fd < 0) return;

  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return;
  }
  if ((info.st_mode & 07777) != kLogFileMode) ::fchmod(fd, kLogFileMode);

  if (info.st_size + line.size() <= kCapBytes) {
    writeAll(fd, line);
    ::close(fd);
    return;
  }
  ::close(fd);

  // Over the cap: keep the newest whole lines that leave room for this one. The provider may
  // have appended since the stat, so the decision is taken again on what is read.
  const auto content = readFile();
  if (!content) return;
  QByteArray kept = content->size() + line.size() > kCapBytes
                        ? tailAtLineBoundary(*content, kCapBytes - line.size())
                        : *content;
  kept.append(line);
  // Replaced whole or not at all: a log that cannot be rewritten keeps its old lines.
  AtomicFile::replace(*path, kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::optional<QString> DiagnosticsLog::recentDiagnosticLines(int count) const {
  if (count <= 0) return std::nullopt;
  const auto content = readFile();
  if (!content) return std::nullopt;
  const QStringList lines = nonEmptyLines(*content);
  if (lines.isEmpty()) return std::nullopt;
  return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(u'\n');
}

QString DiagnosticsLog::readDiagnosticsLog() const {
  const auto content = readFile();
  return content ? QString::fromUtf8(*content) : QString();
}

void DiagnosticsLog::deleteDiagnosticsLogFile() const {
  const auto path = diagnosticsLogPath();
  if (path) QFile::remove(*path);
}

std::optional<QByteArray> DiagnosticsLog::readFile() const {
  const auto path = diagnosticsLogPath();
  if (!path) return std::nullopt;
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return std::nullopt;
  // The file may be over the cap, so only the newest kCapBytes are read, from the first line that
  // starts inside them; the byte before them tells whether one starts right there.
  const qint64 start = std::max<qint64>(0, file.size() - kCapBytes - 1);
  if (start > 0 && !file.seek(start)) return std::nullopt;
  const QByteArray content = file.read(kCapBytes + 1);
  if (start == 0 && content.size() <= kCapBytes) return content;
  return tailAtLineBoundary(content, kCapBytes);
}

}  // namespace corvane
