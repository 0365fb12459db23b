#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace corvane {

// Base of every error the product throws. Each carries the description the user or the log sees.
class AppError : public std::exception {
 public:
  explicit AppError(QString description)
      : description_(std::move(description)), what_(description_.toUtf8()) {}

  const QString& description() const noexcept { return description_; }
  const char* what() const noexcept override { return what_.constData(); }

 private:
  QString description_;
  QByteArray what_;
};

}  // namespace corvane
