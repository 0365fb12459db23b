#pragma once

#include <QString>
#include <optional>

namespace corvane {

// The directory the application shares with the tunnel provider (the app-group container).
// Only the owner may enter it (0700): the provider runs as the same user.
class AppGroupContainer final {
 public:
  // The product's container, under the user's data directory.
  AppGroupContainer();
  // A container at `directory`; none models a platform that gives no container, in which case
  // everything kept in it is absent.
  explicit AppGroupContainer(std::optional<QString> directory);

  // The container's path, or none when there is no container. No file-system access.
  const std::optional<QString>& directory() const { return directory_; }

  // Creates the container when missing, with each missing parent, all owner-only (0700); makes an
  // existing container owner-only. Returns whether the directory exists afterwards.
  bool ensureExists() const;

 private:
  std::optional<QString> directory_;
};

}  // namespace corvane
