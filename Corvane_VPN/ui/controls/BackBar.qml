import QtQuick
import Corvane 1.0

// The 36 px bar with a back button above a pushed screen, a sheet or a sub-screen. Screens use
// it through PopoverPage, which also places their content below it.
Rectangle {
    id: bar
    signal back()

    height: 36
    color: Qt.rgba(1, 1, 1, 0.2)

    CircleIconButton {
        objectName: "backButton"
        anchors.left: parent.left
        anchors.leftMargin: 7
        anchors.verticalCenter: parent.verticalCenter
        symbol: "chevron.left"
        weight: Font.Bold
        side: 30
        accessibleName: qsTr("Back")
        onClicked: bar.back()
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.rgba(Theme.divider.r, Theme.divider.g, Theme.divider.b, Theme.divider.a * 0.45)
    }
}
