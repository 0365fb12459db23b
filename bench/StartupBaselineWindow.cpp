// The floor that the application's start-up is compared with: a Qt Quick window of the
// popover's size showing one text, started the way the start-up benchmark starts the
// application ("StartupBaselineWindow frame|rss START_NS") and measured by the same probe. Like
// the application it runs in a QApplication, which a tray menu (a QMenu) needs on Linux.
#include <QApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include "FirstFrameProbe.h"

namespace {

constexpr QSize kWindowSize{280, 460};

constexpr char kContentQml[] = R"(
import QtQuick
Rectangle {
  color: "#f6f7f9"
  Text {
    anchors.centerIn: parent
    text: "Corvane VPN"
    font.pixelSize: 20
  }
}
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  using corvane::bench::ChildMode;
  const ChildMode mode = qstrcmp(argv[1], "rss") == 0 ? ChildMode::rss : ChildMode::frame;
  const qint64 startNs = QByteArray(argv[2]).toLongLong();

  QApplication app(argc, argv);
  QQuickView view;
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(kWindowSize);
  QQmlComponent component(view.engine());
  component.setData(kContentQml, QUrl(QStringLiteral("qrc:/baseline/Content.qml")));
  auto* root = qobject_cast<QQuickItem*>(component.create());
  if (!root) return 1;
  view.setContent(component.url(), &component, root);
  corvane::bench::reportFirstFrame(view, mode, startNs, [&view] { view.hide(); });
  view.show();
  return QApplication::exec();
}
