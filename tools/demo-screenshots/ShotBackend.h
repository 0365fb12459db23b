#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <functional>

#include "DevBackend.h"
#include "NodeAddress.h"
#include "support/FakeBackend.h"

namespace corvane::shots {

// The backend of one shot: the development backend on a fresh loopback port, with the answers a
// shot scripts on top of it.
class ShotBackend final {
 public:
  ShotBackend(const NodeAddress& nodes, bool offerUpdate);

  QUrl origin() const { return server_.baseUrl(); }

  // Keeps every request to `path` unanswered for the rest of the shot.
  void hold(const QString& path);

  // Answers every request to `path` with a failure carrying the error code `code`.
  void refuse(const QString& path, int status, const QString& code);

  // Ends every request to `path` by closing the connection, as a dropped network does.
  void drop(const QString& path);

  // Passes the development backend's answers to `path` through `edit`.
  void edit(const QString& path, std::function<void(QJsonObject&)> edit);

 private:
  static dev::DevBackend::Options optionsFor(const NodeAddress& nodes);

  dev::DevBackend backend_;
  test::FakeBackend server_;
  QHash<QString, std::function<void(QJsonObject&)>> edits_;
};

}  // namespace corvane::shots
