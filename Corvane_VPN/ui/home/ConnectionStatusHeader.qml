import QtQuick
import Corvane 1.0
import Corvane.Controls

// The status title above the connect button.
Item {
    id: header
    // "connected", "connecting", "disconnecting", "disconnected" or "blocked".
    property string status: "disconnected"
    // Whether the "Connected" title may animate (nothing covers the screen).
    property bool running: true

    implicitWidth: Math.max(connected.implicitWidth, pill.implicitWidth, idle.implicitWidth)
    implicitHeight: Math.max(connected.implicitHeight, pill.implicitHeight, idle.implicitHeight)

    ConnectedGradientText {
        id: connected
        objectName: "statusConnected"
        anchors.centerIn: parent
        width: implicitWidth
        height: implicitHeight
        visible: header.status === "connected"
        running: header.running
        text: qsTr("Connected")
        fontFamily: Theme.fontFamily
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: Modality.hides(header)
        pixelSize: 28
    }
    // Made only while a transition shows it: its text is laid out in a font of its own, which a
    // launch at rest never needs.
    Loader {
        id: pill
        anchors.centerIn: parent
        active: header.status === "connecting" || header.status === "disconnecting"
        sourceComponent: StatusPill { objectName: "statusPill" }
    }
    Binding {
        target: pill.item
        property: "title"
        value: header.status === "disconnecting" ? qsTr("Disconnecting") : qsTr("Connecting")
    }
    Binding {
        target: pill.item
        property: "tint"
        value: header.status === "disconnecting" ? Qt.rgba(0.24, 0.24, 0.26, 0.3) : Theme.green
    }
    Binding {
        target: pill.item
        property: "foreground"
        value: header.status === "disconnecting" ? Theme.secondaryText : Theme.green
    }
    UiText {
        id: idle
        objectName: "statusIdle"
        anchors.centerIn: parent
        visible: !connected.visible && !pill.active
        text: qsTr("Tap to Link World")
        textFormat: Text.PlainText
        color: Theme.secondaryText
        font.family: Theme.fontFamily
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }
}
