/*
 * Builds a small certificate chain by running the openssl command three times in the object's
 * temporary directory: a self-signed CA, then a server key with its signing request, then the
 * server certificate signed by that CA. Each step reads files the earlier ones wrote, so the order
 * is fixed, and the first failure skips the rest and leaves ok_ false.
 */
#include "support/TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

namespace corvane::test {

namespace {

bool runOpenssl(const QStringList& arguments, const QString& directory) {
  QProcess openssl;
  // The arguments name their files without a directory, so they resolve here.
  openssl.setWorkingDirectory(directory);
  openssl.start(QStringLiteral("openssl"), arguments);
  // False as well when openssl cannot be started or runs longer than 30 seconds. The exit status
  // is checked first because an exit code means nothing after a crash.
  return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
         openssl.exitCode() == 0;
}

}  // namespace

TestCertificates::TestCertificates(const QString& subjectAltName) {
  const QString dir = directory_.path();
  QFile extensions(dir + QStringLiteral("/server.ext"));
  extensions.open(QIODevice::WriteOnly);
  extensions.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" +
                   subjectAltName.toUtf8() + "\n");
  // Closing flushes the buffered text to disk before the third openssl run reads it through
  // -extfile.
  extensions.close();
  // Shared by both key-generating runs. -nodes leaves the private keys unencrypted, so openssl
  // does not stop to ask for a passphrase.
  const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  ok_ = runOpenssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                                   QStringLiteral("-out"), QStringLiteral("ca.pem"),
                                   QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=Probe Test CA")},
                   dir) &&
        runOpenssl(QStringList{QStringLiteral("req")} + ec +
                       QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                                   QStringLiteral("-out"), QStringLiteral("server.csr"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=probe-server")},
                   dir) &&
        runOpenssl(
            {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
             QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
             QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
             QStringLiteral("-out"), QStringLiteral("server.pem"), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
            dir);
}

}  // namespace corvane::test
