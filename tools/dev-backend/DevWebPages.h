#pragma once

#include "DevBackend.h"

namespace corvane::dev {

// Small pages for the links the app opens on the maker's web host (privacy policy, download), so
// that a demo's links lead somewhere instead of to an error.
class DevWebPages final {
 public:
  DevWebPages() = delete;

  struct Page {
    const char* path;
    const char* title;
    const char* text;
  };
  static const QList<Page>& pages();

  // Serves GET of every page from `backend`, as HTML.
  static void registerOn(DevBackend& backend);
};

}  // namespace corvane::dev
