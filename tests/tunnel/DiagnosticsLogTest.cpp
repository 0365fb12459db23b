#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/Clock.h"
#include "support/FileSizeLimit.h"
#include "support/TestFiles.h"
#include "tunnel/DiagnosticsLog.h"

namespace corvane {
namespace {

using test::modeOf;

class DiagnosticsLogTest : public ::testing::Test {
 protected:
  QString groupDirectory() const { return root.filePath(QStringLiteral("data/group")); }
  QString logPath() const {
    return groupDirectory() + QStringLiteral("/CorvaneVPNDiagnostics.log");
  }

  QByteArray fileContent() const {
    QFile file(logPath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
  }

  void writeFile(const QByteArray& content) const {
    QDir().mkpath(groupDirectory());
    QFile file(logPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
  }

  QTemporaryDir root;
  ManualClock clock{QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)};
  DiagnosticsLog log{AppGroupContainer(groupDirectory()), clock};
};

TEST_F(DiagnosticsLogTest, AppendWritesTimestampedLinesIntoOwnerOnlyFiles) {
  log.appendDiagnostic(QStringLiteral("app: connect tapped routeSelected=true"));
  clock.advance(std::chrono::seconds(65));
  log.appendDiagnostic(QStringLiteral("app: manager loaded ü"));

  EXPECT_EQ(fileContent(),
            QByteArray("2026-01-01T00:00:00Z app: connect tapped routeSelected=true\n"
                       "2026-01-01T00:01:05Z app: manager loaded \xc3\xbc\n"));
  EXPECT_EQ(modeOf(groupDirectory()), 0700u);
  EXPECT_EQ(modeOf(logPath()), 0600u);
  EXPECT_EQ(log.diagnosticsLogPath(), logPath());
}

TEST_F(DiagnosticsLogTest, AppendTightensAFileThatOthersCouldRead) {
  writeFile("provider line\n");
  QFile::setPermissions(logPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                       QFileDevice::ReadOther | QFileDevice::ReadGroup);
  log.appendDiagnostic(QStringLiteral("app: x"));
  EXPECT_EQ(modeOf(logPath()), 0600u);
  EXPECT_EQ(fileContent(), QByteArray("provider line\n2026-01-01T00:00:00Z app: x\n"));
}

TEST_F(DiagnosticsLogTest, WithoutContainerEveryOperationIsEmpty) {
  DiagnosticsLog none(AppGroupContainer(std::nullopt), clock);
  none.appendDiagnostic(QStringLiteral("app: lost"));
  none.deleteDiagnosticsLogFile();
  EXPECT_EQ(none.diagnosticsLogPath(), std::nullopt);
  EXPECT_EQ(none.recentDiagnosticLines(8), std::nullopt);
  EXPECT_EQ(none.readDiagnosticsLog(), QString());
  EXPECT_FALSE(QDir(groupDirectory()).exists());
}

TEST_F(DiagnosticsLogTest, MissingFileReadsAsEmptyAndFirstAppendCreatesIt) {
  EXPECT_EQ(log.recentDiagnosticLines(8), std::nullopt);
  EXPECT_EQ(log.readDiagnosticsLog(), QString());
  log.deleteDiagnosticsLogFile();  // nothing to delete: no failure

  log.appendDiagnostic(QStringLiteral("first"));
  EXPECT_EQ(fileContent(), QByteArray("2026-01-01T00:00:00Z first\n"));
  EXPECT_EQ(log.recentDiagnosticLines(8), QStringLiteral("2026-01-01T00:00:00Z first"));

  log.deleteDiagnosticsLogFile();
  EXPECT_FALSE(QFile::exists(logPath()));
}

TEST_F(DiagnosticsLogTest, RecentLinesAreTheLastNonEmptyOnes) {
  QByteArray content;
  for (int i = 1; i <= 10; ++i) content += "line " + QByteArray::number(i) + "\n\n";
  writeFile(content);

  EXPECT_EQ(log.recentDiagnosticLines(8),
            QStringLiteral("line 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10"));
  EXPECT_EQ(log.recentDiagnosticLines(20)->count(u'\n'), 9);
  EXPECT_EQ(log.recentDiagnosticLines(0), std::nullopt);

  writeFile("\n\n\n");
  EXPECT_EQ(log.recentDiagnosticLines(8), std::nullopt);
}

TEST_F(DiagnosticsLogTest, InvalidUtf8StillYieldsTheValidLines) {
  // A provider line with broken bytes, and a file that starts inside a multi-byte character.
  writeFile("\xa9 tail of a cut character\nfirst good\nbad \xff\xfe bytes\nsecond good\n");

  const auto recent = log.recentDiagnosticLines(8);
  ASSERT_TRUE(recent.has_value());
  const QStringList lines = recent->split(u'\n');
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[1], QStringLiteral("first good"));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("bad ")));
  EXPECT_EQ(lines[3], QStringLiteral("second good"));
  EXPECT_TRUE(log.readDiagnosticsLog().contains(QStringLiteral("first good\n")));
  EXPECT_TRUE(log.readDiagnosticsLog().endsWith(QStringLiteral("second good\n")));
}

// Existing content of exactly `size` bytes made of 100-byte lines (the first one shorter).
QByteArray linesOfSize(qint64 size) {
  const QByteArray full = QByteArray(99, 'o') + '\n';
  QByteArray content;
  content.reserve(size);
  const qint64 head = size % full.size();
  if (head > 0) content += QByteArray(head - 1, 'h') + '\n';
  while (content.size() < size) content += full;
  return content;
}

// A file over the cap (written by an older provider, or growing between two writers' trims): the
// readers look at the last kCapBytes of it only, from the first line that starts inside them, and
// read a file within the cap whole.
TEST_F(DiagnosticsLogTest, ReadsTakeTheLastMillionBytesFromALineStart) {
  constexpr qint64 cap = DiagnosticsLog::kCapBytes;
  QByteArray tail;
  for (int i = 1; i <= 8; ++i) tail += "last " + QByteArray::number(i) + '\n';
  const QString recent = QString::fromLatin1(tail.chopped(1));

  struct Row {
    const char* name;
    QByteArray head;
    qint64 restBytes;  // whole lines after `head`, ending in `tail`
    bool readsWhole;   // otherwise the readers see the rest only
  };
  const Row rows[] = {
      {"exactly the cap", "", cap, true},
      {"exactly the cap, its first line cut short", "cut\n", cap - 4, true},
      {"over the cap, a line starts where the window does", "x\n", cap, false},
      {"over the cap, the window starts inside a line", "xyz\n", cap - 2, false},
      {"over the cap, the window starts at a line feed", "ab\n", cap - 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QByteArray rest = linesOfSize(row.restBytes - tail.size()) + tail;
    writeFile(row.head + rest);

    EXPECT_EQ(log.readDiagnosticsLog().toUtf8(), row.readsWhole ? row.head + rest : rest);
    EXPECT_EQ(log.recentDiagnosticLines(8), recent);
  }
}

TEST_F(DiagnosticsLogTest, AHundredMegabyteProviderLogIsReadFromItsLastMillionBytes) {
  constexpr qint64 size = 100'000'000;
  QByteArray lines;
  for (int i = 0; lines.size() < 2 * DiagnosticsLog::kCapBytes; ++i) {
    lines += "provider: line " + QByteArray::number(i) + '\n';
  }
  // A sparse file: a hole, then the lines that end it.
  writeFile({});
  {
    QFile file(logPath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(size - lines.size()));
    ASSERT_TRUE(file.seek(size - lines.size()));
    ASSERT_EQ(file.write(lines), lines.size());
  }
  ASSERT_EQ(QFileInfo(logPath()).size(), size);

  const qsizetype windowStart = lines.size() - DiagnosticsLog::kCapBytes;
  const qsizetype firstLine = lines.at(windowStart - 1) == '\n'
                                  ? windowStart
                                  : lines.indexOf('\n', windowStart) + 1;
  EXPECT_EQ(log.readDiagnosticsLog().toUtf8(), lines.mid(firstLine));
  const QStringList all = QString::fromLatin1(lines).split(u'\n', Qt::SkipEmptyParts);
  EXPECT_EQ(log.recentDiagnosticLines(8), all.mid(all.size() - 8).join(u'\n'));
}

TEST_F(DiagnosticsLogTest, AppendHoldsTheCapAndCutsAtLineBoundaries) {
  constexpr qint64 cap = DiagnosticsLog::kCapBytes;
  const QByteArray stamp = "2026-01-01T00:00:00Z ";
  const QString shortMessage = QStringLiteral("app: short");
  const qint64 shortLine = stamp.size() + shortMessage.size() + 1;
  const QString longMessage(cap + 10, u'L');

  struct Row {
    const char* name;
    qint64 existingBytes;
    QString message;
    // Given the existing content and the appended line, the file afterwards.
    QByteArray (*expected)(const QByteArray& existing, const QByteArray& line);
  };
  const Row rows[] = {
      {"existing + line is exactly the cap: nothing trimmed", cap - shortLine, shortMessage,
       [](const QByteArray& existing, const QByteArray& line) { return existing + line; }},
      {"one byte over the cap: the cut line is dropped whole", cap - shortLine + 1, shortMessage,
       [](const QByteArray& existing, const QByteArray& line) {
         return existing.mid(existing.indexOf('\n') + 1) + line;
       }},
      {"a line longer than the cap stands alone", 5000, longMessage,
       [](const QByteArray&, const QByteArray& line) { return line; }},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QByteArray existing = linesOfSize(row.existingBytes);
    ASSERT_EQ(existing.size(), row.existingBytes);
    writeFile(existing);
    log.appendDiagnostic(row.message);

    const QByteArray line = stamp + row.message.toUtf8() + '\n';
    const QByteArray after = fileContent();
    EXPECT_EQ(after, row.expected(existing, line));
    EXPECT_TRUE(after.size() <= cap || after == line);
    EXPECT_TRUE(after.endsWith(line));
    EXPECT_EQ(modeOf(logPath()), 0600u);
  }
}

// The trim rewrites the whole file. When the disk runs out of room part-way, the log keeps its old
// lines, byte for byte (the new line is lost), instead of a cut file.
TEST_F(DiagnosticsLogTest, ATrimThatRunsOutOfRoomKeepsTheOldLog) {
  constexpr qint64 cap = DiagnosticsLog::kCapBytes;
  struct Row {
    const char* name;
    QByteArray existing;
  };
  const Row rows[] = {
      // One line of nearly the cap: the trim keeps the new line alone, a few bytes.
      {"the kept text is short", QByteArray(cap - 5, 'L') + '\n'},
      {"the kept text is long", linesOfSize(cap)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    writeFile(row.existing);
    {
      test::FileSizeLimit fullDisk(16);
      log.appendDiagnostic(QStringLiteral("app: connect tapped routeSelected=true"));
    }
    EXPECT_TRUE(fileContent() == row.existing) << "the log changed";
    EXPECT_EQ(QDir(groupDirectory()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"CorvaneVPNDiagnostics.log"});
  }
}

TEST(DiagnosticsLogEscapeTest, OutsideTextsCannotEndOrForgeALine) {
  struct Row {
    QString text;
    QString escaped;
  };
  const Row rows[] = {
      {QStringLiteral("pro"), QStringLiteral("pro")},
      {QStringLiteral("Ünïcode 東京"), QStringLiteral("Ünïcode 東京")},
      {QStringLiteral("a\nb"), QStringLiteral("a\\nb")},
      {QStringLiteral("a\r\nb"), QStringLiteral("a\\r\\nb")},
      {QStringLiteral("a\tb"), QStringLiteral("a\\tb")},
      {QStringLiteral("a\\nb"), QStringLiteral("a\\\\nb")},
      {QString(QChar(0)) + QChar(0x1B) + QChar(0x7F) + QChar(0x85),
       QStringLiteral("\\u{0000}\\u{001B}\\u{007F}\\u{0085}")},
      {QString(QChar(0x2028)) + QChar(0x2029), QStringLiteral("\\u{2028}\\u{2029}")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(DiagnosticsLog::escapedOutsideText(row.text), row.escaped) << row.text.toStdString();
  }
}

}  // namespace
}  // namespace corvane
