#pragma once

#include <QString>

namespace corvane::shots {

// An account a shot signs in with.
struct ShotAccount {
  QString username;
  QString password;
};

}  // namespace corvane::shots
