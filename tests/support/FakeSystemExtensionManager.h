/*
 * Plays the operating system's part in system-extension requests and in opening URLs. Each submit
 * stores the request and its delegate; a drive method then takes the newest request of the
 * matching kind and reports an outcome to the stored delegate. One delegate slot serves all
 * requests, so a submit must come before anything is driven, and the latest delegate receives the
 * answers.
 */
#pragma once

#include <QList>
#include <QUrl>
#include <memory>
#include <vector>

#include "platform/SystemExtensionManager.h"
#include "platform/UrlOpener.h"

namespace corvane::test {

// Records submitted requests; the test plays the system by driving the delegate.
class FakeSystemExtensionManager final : public SystemExtensionManager {
 public:
  void submit(std::shared_ptr<SystemExtensionRequest> request,
              SystemExtensionRequestDelegate* delegate) override {
    requests.push_back(request);
    delegate_ = delegate;
    // This answer arrives inside submit, before the caller gets control back; other kinds wait for
    // a drive call.
    if (request->kind == SystemExtensionRequest::Kind::properties && autoProperties) {
      delegate->requestFoundProperties(request, *autoProperties);
    }
  }

  std::shared_ptr<SystemExtensionRequest> last(SystemExtensionRequest::Kind kind) const {
    // Searched from the back: after activation A and then activation B, this finds B.
    for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
      if ((*it)->kind == kind) return *it;
    }
    return nullptr;
  }
  int count(SystemExtensionRequest::Kind kind) const {
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [kind](const auto& r) { return r->kind == kind; }));
  }

  void driveProperties(const QList<SystemExtensionProperties>& found) {
    delegate_->requestFoundProperties(last(SystemExtensionRequest::Kind::properties), found);
  }
  void driveApprovalNeeded() {
    delegate_->requestNeedsUserApproval(last(SystemExtensionRequest::Kind::activation));
  }
  void driveFinished(SystemExtensionRequestResult result) {
    delegate_->requestDidFinish(last(SystemExtensionRequest::Kind::activation), result);
  }
  void driveActivationFailed(int code, const QString& description) {
    delegate_->requestDidFail(last(SystemExtensionRequest::Kind::activation), code, description);
  }

  // When set, properties requests are answered at once with these records.
  std::optional<QList<SystemExtensionProperties>> autoProperties;
  std::vector<std::shared_ptr<SystemExtensionRequest>> requests;

 private:
  // Not owned: it must still be alive when a drive method is called.
  SystemExtensionRequestDelegate* delegate_ = nullptr;
};

// Records every address; answers from a list of addresses it accepts.
class FakeUrlOpener final : public UrlOpener {
 public:
  bool openUrl(const QUrl& url) override {
    opened.append(url);
    // Compared as text, so an entry in `accepted` must be spelled as toString() gives the URL.
    return accepted.contains(url.toString()) || acceptAll;
  }
  QList<QUrl> opened;
  QStringList accepted;
  bool acceptAll = false;
};

}  // namespace corvane::test
