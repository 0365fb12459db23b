/*
 * Turns a fixed table of pages into GET routes on the backend, one per entry. The HTML is put
 * together once, at registration, and each request is answered with those finished bytes.
 */
#include "DevWebPages.h"

namespace corvane::dev {

const QList<DevWebPages::Page>& DevWebPages::pages() {
  static const QList<Page> kPages = {
      {"/privacy.html", "Privacy Policy",
       "This is the development backend's stand-in for the privacy policy. The demo keeps its "
       "accounts, devices and tickets in memory and forgets them when it stops."},
      {"/macos-download", "Download Corvane VPN",
       "This is the development backend's stand-in for the download page. Build and install the "
       "client from its sources: cmake --install, or the Debian package from cpack -G DEB."},
  };
  return kPages;
}

void DevWebPages::registerOn(DevBackend& backend) {
  for (const Page& page : pages()) {
    // Title and text go in unescaped, so a table entry must already be valid as HTML text.
    const QByteArray html = QByteArray("<!doctype html>\n<html lang=\"en\"><head><meta "
                                       "charset=\"utf-8\"><title>") +
                            page.title + "</title></head>\n<body><h1>" + page.title +
                            "</h1>\n<p>" + page.text + "</p></body></html>\n";
    // Captured by value, because the handler is called long after this loop's `html` is gone.
    backend.registerRoute("GET", QString::fromLatin1(page.path), [html](const RecordedRequest&) {
      return ScriptedReply::raw(200, html, "text/html; charset=utf-8");
    });
  }
}

}  // namespace corvane::dev
