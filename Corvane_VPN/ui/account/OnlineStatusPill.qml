import QtQuick
import Corvane 1.0
import Corvane.Controls

// The small green "ONLINE" badge of a bound device.
Rectangle {
    id: pill
    implicitWidth: content.implicitWidth + 12
    implicitHeight: content.implicitHeight + 6
    radius: 5
    color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.12)

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: Theme.green
        }
        UiText {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Online").toUpperCase()
            color: Theme.green
            font.pixelSize: 8
            font.weight: Font.Bold
        }
    }
}
