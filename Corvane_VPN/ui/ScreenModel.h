#pragma once

#include <QJSEngine>
#include <QObject>
#include <memory>

namespace corvane {

// Hands a screen's freshly built view model to the page that asked for it. The page (the QML item
// passed to a factory's creator) becomes the model's parent, so the model lives exactly as long
// as the page: leaving the tab or popping the page destroys both. Without a page, QML owns it.
template <typename Model>
Model* adoptScreenModel(std::unique_ptr<Model> model, QObject* page) {
  Model* raw = model.release();
  if (page) {
    raw->setParent(page);
    QJSEngine::setObjectOwnership(raw, QJSEngine::CppOwnership);
  } else {
    QJSEngine::setObjectOwnership(raw, QJSEngine::JavaScriptOwnership);
  }
  return raw;
}

}  // namespace corvane
