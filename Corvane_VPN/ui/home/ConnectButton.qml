import QtQuick
import Corvane 1.0
import Corvane.Controls

// The round connect button: the drawn bubble with its chain or spinner, shrinking while pressed.
PlainButton {
    id: button
    // "connected", "connecting", "disconnecting", "disconnected" or "blocked".
    property string status: "disconnected"
    property bool isAnimating: false
    property real diameter: 182
    // Frames are drawn only while the popover is shown.
    property bool running: true

    width: diameter
    height: diameter
    scale: isAnimating ? 0.93 : 1.0
    Behavior on scale {
        SpringAnimation { spring: 5; damping: 0.45; epsilon: 0.002 }
    }

    text: status === "connected" ? qsTr("Disconnect") : qsTr("Connect")
    focusRadius: diameter / 2

    ConnectButtonArtwork {
        objectName: "connectArtwork"
        anchors.fill: parent
        running: button.running
        isConnected: button.status === "connected"
        isConnecting: button.status === "connecting"
                      || button.status === "disconnecting"
    }
}
