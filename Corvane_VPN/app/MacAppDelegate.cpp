#include "app/MacAppDelegate.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

namespace corvane {

namespace {

constexpr int kPopoverWidth = 280;
constexpr int kPopoverHeight = 460;

constexpr char kPlaceholderQml[] = R"(
import QtQuick
Rectangle {
  color: "#f6f7f9"
  Text {
    objectName: "title"
    anchors.centerIn: parent
    text: "Corvane VPN"
    font.pixelSize: 20
    font.weight: Font.DemiBold
    color: "#15171a"
  }
}
)";

}  // namespace

MacAppDelegate::MacAppDelegate(QObject* parent) : QObject(parent) {}

MacAppDelegate::~MacAppDelegate() = default;

void MacAppDelegate::applicationDidFinishLaunching() {
  popover_ = std::make_unique<QQuickView>();
  popover_->setTitle(QStringLiteral("Corvane VPN"));
  popover_->setResizeMode(QQuickView::SizeRootObjectToView);
  popover_->resize(kPopoverWidth, kPopoverHeight);
  QQmlComponent component(popover_->engine());
  component.setData(kPlaceholderQml, QUrl(QStringLiteral("qrc:/placeholder.qml")));
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (root) popover_->setContent(QUrl(), &component, root);
  popover_->show();
}

QQuickView* MacAppDelegate::popover() const { return popover_.get(); }

}  // namespace corvane
