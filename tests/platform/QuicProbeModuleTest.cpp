/*
 * Checks that the QUIC code sits in a module of its own, loaded on demand. A path that gives no
 * usable module must yield a null handshaker and a single warning; the build tree's module must
 * enter the process with a QUIC measurement and not before. The second test compares this
 * process's memory map before and after one handshake with a local server, so it holds only while
 * nothing earlier in the process has loaded those libraries. Both tests count captured log lines.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

#include "platform/InstallLocation.h"
#include "platform/LinuxLatencyProbe.h"
#include "platform/QuicProbeModule.h"
#include "support/QuicTestServer.h"
#include "support/RunSync.h"
#include "support/SystemLogCapture.h"
#include "support/TestCertificates.h"

namespace corvane {
namespace {

const NetworkInterface kLoopback{QStringLiteral("lo"), InterfaceType::loopback};
const QString kLogCategory = QStringLiteral("com.velmora.corvane.SpeedTest");

// The libraries of this process whose file name contains `name`.
QStringList mappedLibraries(const char* name) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  // An unreadable map returns a text that no test expects, so a comparison with an empty list
  // fails instead of passing as "nothing is loaded".
  if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("/proc/self/maps is unreadable")};
  QStringList found;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QByteArray file = line.mid(line.lastIndexOf(' ') + 1);
    // Only the file name is searched: a build directory that happens to contain `name` must not
    // count as a library.
    if (file.mid(file.lastIndexOf('/') + 1).contains(name)) {
      found.append(QString::fromLocal8Bit(file));
    }
  }
  // A library is mapped in several segments with a line for each; without this the checks for one
  // copy would count segments.
  found.removeDuplicates();
  return found;
}

TEST(QuicProbeModule, ModuleThatCannotBeLoadedGivesNoHandshakerAndSaysSoOnce) {
  QTemporaryDir dir;
  const QString notALibrary = dir.filePath(QStringLiteral("libcorvane-quic-probe.so"));
  QFile text(notALibrary);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a shared object\n");
  // Closing writes the text out before the loader opens the file.
  text.close();
  struct Case {
    const char* name;
    QString path;
  };
  const Case cases[] = {
      {"missing file", dir.filePath(QStringLiteral("lib/corvane-vpn/libcorvane-quic-probe.so"))},
      {"file that is no shared library", notALibrary},
      {"shared library without the entry point",
       QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6")},
  };
  for (const Case& c : cases) {
    test::SystemLogCapture log(kLogCategory);
    QuicProbeModule module(c.path, {});

    EXPECT_EQ(module.handshaker(), nullptr) << c.name;
    // The second call must give null again without a second warning, which the line count below
    // shows.
    EXPECT_EQ(module.handshaker(), nullptr) << c.name;

    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1) << c.name << ": " << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("warning: "))) << c.name;
    EXPECT_TRUE(lines.first().contains(c.path)) << c.name << ": " << lines.first().toStdString();
  }
}

// The module the application finds from its place in the build tree: nothing of the QUIC and TLS
// stack is in the process before the first QUIC measurement, which then loads it and succeeds.
TEST(QuicProbeModule, BuildTreeModuleIsLoadedByTheFirstQuicMeasurementAndMeasures) {
  if (!test::QuicTestServer::isAvailable()) {
    GTEST_SKIP() << "gtlsserver (ngtcp2-server) is not installed";
  }
  const QString modulePath =
      InstallLocation(QStringLiteral(CORVANE_TEST_APPLICATION)).quicProbeModulePath();
  ASSERT_TRUE(QFile::exists(modulePath)) << modulePath.toStdString();
  test::TestCertificates certificates(QStringLiteral("DNS:localhost,IP:127.0.0.1"));
  ASSERT_TRUE(certificates.ok());
  test::QuicTestServer server(certificates);
  ASSERT_TRUE(server.started());
  test::SystemLogCapture log(kLogCategory);

  LinuxLatencyProbe probe(certificates.path("ca.pem"), SystemClock::shared(), modulePath);
  for (const char* library : {"corvane-quic-probe", "ngtcp2", "gnutls"}) {
    EXPECT_EQ(mappedLibraries(library), QStringList()) << library << " before the measurement";
  }

  const auto milliseconds =
      test::runSync(probe.quicHandshakeTime(QStringLiteral("127.0.0.1"), server.port(), kLoopback));

  EXPECT_TRUE(milliseconds.has_value());
  EXPECT_EQ(mappedLibraries("corvane-quic-probe"), QStringList(modulePath));
  for (const char* library : {"libngtcp2.so", "libngtcp2_crypto_gnutls.so", "libgnutls.so"}) {
    // With ".so" in the name, "libngtcp2.so" does not match "libngtcp2_crypto_gnutls.so", so each
    // entry stands for one library.
    EXPECT_EQ(mappedLibraries(library).size(), 1) << library << " after the measurement";
  }
  EXPECT_EQ(log.lines(), QStringList());
}

}  // namespace
}  // namespace corvane
