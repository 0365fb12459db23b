#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ProviderLog.h"
#include "tunnel/DiagnosticsLog.h"

namespace corvane::provider {
namespace {

constexpr qint64 kCap = DiagnosticsLog::kCapBytes;

constexpr char kEarlierStamp[] = "2025-06-01T10:00:00Z ";

// Whole lines of an earlier app run, `bytes` in all (the first one longer to make up the size).
QByteArray appLines(qint64 bytes) {
  const QByteArray stamp(kEarlierStamp);
  const QByteArray line = stamp + "app: an earlier line of the shared log\n";
  qint64 whole = bytes / line.size();
  qint64 rest = bytes % line.size();
  if (rest > 0 && rest <= stamp.size()) {
    --whole;
    rest += line.size();
  }
  QByteArray content;
  if (rest > 0) content = stamp + QByteArray(rest - stamp.size() - 1, 'x') + '\n';
  return content + line.repeated(whole);
}

// The provider appends to the log it shares with the app and holds it to the same cap, trimmed
// from its oldest whole lines: start/stop after start/stop never grows it without bound.
TEST(ProviderLogTest, AppendsHoldTheSharedLogToTheAppsCap) {
  const QRegularExpression providerLine(
      QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ provider: tunnel stopped \d+$)"));
  struct Row {
    const char* name;
    qint64 existingBytes;
  };
  const Row rows[] = {
      {"no log yet", 0},
      {"a log just under the cap", kCap - 10},
      {"a log at the cap", kCap},
      {"a log three times the cap (written before it was capped)", 3 * kCap},
  };
  constexpr int kAppends = 5;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTemporaryDir root;
    const QString group = root.filePath("group");
    const QString path = group + "/CorvaneVPNDiagnostics.log";
    const QByteArray existing = appLines(row.existingBytes);
    ASSERT_EQ(existing.size(), row.existingBytes);
    if (!existing.isEmpty()) {
      ASSERT_TRUE(QDir().mkpath(group));
      ASSERT_TRUE(QFile::setPermissions(
          group, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      ASSERT_EQ(file.write(existing), existing.size());
    }

    const ProviderLog log(group);
    for (int i = 1; i <= kAppends; ++i) log.append(QStringLiteral("tunnel stopped %1").arg(i));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    EXPECT_LE(after.size(), kCap);
    const QStringList lines = QString::fromUtf8(after).split(u'\n');
    ASSERT_GT(lines.size(), kAppends);
    EXPECT_TRUE(lines.last().isEmpty()) << "the log ends inside a line";
    // The provider's lines are the newest, in order; what is kept of the rest is whole lines.
    for (int i = 1; i <= kAppends; ++i) {
      const QString line = lines.at(lines.size() - 1 - kAppends + i - 1);
      EXPECT_TRUE(providerLine.match(line).hasMatch()) << line.toStdString();
      EXPECT_TRUE(line.endsWith(QStringLiteral(" %1").arg(i))) << line.toStdString();
    }
    const qsizetype providerBytes =
        lines.mid(lines.size() - 1 - kAppends).join(u'\n').toUtf8().size();
    const QByteArray kept = after.left(after.size() - providerBytes);
    EXPECT_TRUE(existing.endsWith(kept)) << "the kept earlier lines are not the newest ones";
    EXPECT_TRUE(kept.isEmpty() || kept.endsWith('\n'));
    for (const QByteArray& line : kept.split('\n')) {
      if (!line.isEmpty()) {
        EXPECT_TRUE(line.startsWith(kEarlierStamp)) << "a cut line";
      }
    }

    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(group).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
  }
}

}  // namespace
}  // namespace corvane::provider
