#pragma once

#include <QString>
#include <QTemporaryDir>

namespace corvane::test {

// A throw-away CA and a server certificate it signed (EC P-256, valid two days), made with
// openssl in a temporary directory of their own: "ca.pem", "server.pem", "server.key".
class TestCertificates final {
 public:
  // `subjectAltName` as openssl writes it, e.g. "DNS:localhost,IP:127.0.0.1".
  explicit TestCertificates(const QString& subjectAltName);

  bool ok() const { return ok_; }
  QString path(const char* name) const { return directory_.filePath(QLatin1String(name)); }

 private:
  QTemporaryDir directory_;
  bool ok_ = false;

  Q_DISABLE_COPY_MOVE(TestCertificates)
};

}  // namespace corvane::test
