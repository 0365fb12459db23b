import QtQuick
import Corvane 1.0

// An alert inside the popover: a title, a message and one "OK" button that closes it.
// Title and message are English keys, shown translated.
Item {
    id: alert
    property string title
    property string message
    signal accepted()

    anchors.fill: parent
    focus: visible
    Keys.onEscapePressed: alert.accepted()
    Keys.onReturnPressed: alert.accepted()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.25)
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
    }

    Rectangle {
        anchors.centerIn: parent
        width: parent.width - 48
        height: box.implicitHeight
        radius: 12
        color: Theme.windowBackground

        Column {
            id: box
            width: parent.width
            topPadding: 16

            Text {
                objectName: alert.objectName + "Title"
                width: parent.width - 32
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                text: qsTr(alert.title)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.headline
                font.weight: Font.Bold
                color: Theme.primaryText
            }
            Text {
                objectName: alert.objectName + "Message"
                width: parent.width - 32
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 6
                bottomPadding: 14
                horizontalAlignment: Text.AlignHCenter
                text: qsTr(alert.message)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.footnote
                color: Theme.primaryText
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.divider
            }
            Item {
                objectName: alert.objectName + "OK"
                width: parent.width
                height: 40
                Text {
                    anchors.centerIn: parent
                    text: qsTr("OK")
                    textFormat: Text.PlainText
                    font.pixelSize: Theme.headline
                    font.weight: Font.DemiBold
                    color: Theme.green
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: alert.accepted()
                }
            }
        }
    }
}
