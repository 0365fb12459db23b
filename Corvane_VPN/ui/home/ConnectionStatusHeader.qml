import QtQuick
import Corvane 1.0
import Corvane.Controls

// The status title above the connect button. Only the title of the current status exists: each
// of the three lays out its text in a font of its own, and a launch shows one of them.
Item {
    id: header
    // "connected", "connecting", "disconnecting", "disconnected" or "blocked".
    property string status: "disconnected"
    // Whether the "Connected" title may animate (nothing covers the screen).
    property bool running: true

    implicitWidth: title.implicitWidth
    implicitHeight: title.implicitHeight

    Loader {
        id: title
        anchors.centerIn: parent
        sourceComponent: header.status === "connected" ? connectedTitle
                         : header.status === "connecting" || header.status === "disconnecting"
                           ? pillTitle : idleTitle
    }

    Component {
        id: connectedTitle
        ConnectedGradientText {
            objectName: "statusConnected"
            width: implicitWidth
            height: implicitHeight
            running: header.running
            text: qsTr("Connected")
            fontFamily: Theme.fontFamily
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: Modality.hides(header)
            pixelSize: 28
        }
    }
    Component {
        id: pillTitle
        StatusPill {
            objectName: "statusPill"
            title: header.status === "disconnecting" ? qsTr("Disconnecting") : qsTr("Connecting")
            tint: header.status === "disconnecting" ? Qt.rgba(0.24, 0.24, 0.26, 0.3) : Theme.green
            foreground: header.status === "disconnecting" ? Theme.secondaryText : Theme.green
        }
    }
    Component {
        id: idleTitle
        UiText {
            objectName: "statusIdle"
            text: qsTr("Tap to Link World")
            textFormat: Text.PlainText
            color: Theme.secondaryText
            font.family: Theme.fontFamily
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
    }
}
