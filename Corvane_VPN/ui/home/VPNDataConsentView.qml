import QtQuick
import QtQuick.Templates as T
import Corvane 1.0
import Corvane.Controls

// The data-collection consent sheet. It keeps no state and writes nothing: the two buttons
// report the choice; nothing else (Escape included) closes it.
Rectangle {
    id: sheet
    signal agree()
    signal decline()

    color: Theme.windowBackground
    focus: visible

    Keys.onEscapePressed: event => event.accepted = true

    FramePresented {
        id: firstFrame
        item: sheet
    }

    // Clicks never reach the screen under the sheet.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Flickable {
        id: scroll
        objectName: "consentScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 56
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: PopoverScrollBar { policy: T.ScrollBar.AlwaysOn }

        Column {
            id: column
            x: 22
            y: 28
            width: scroll.width - 44
            spacing: 22

            Column {
                width: parent.width
                spacing: 12
                // Drawn by us: the image cache would load every image-format plugin for it.
                AssetImage {
                    width: 58
                    height: 58
                    name: Theme.logoAssetName
                }
                UiText {
                    objectName: "consentTitle"
                    width: parent.width
                    text: qsTr("Before using Corvane VPN")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.largeTitle
                    font.weight: Font.Bold
                    color: Theme.primaryText
                }
                UiText {
                    width: parent.width
                    text: qsTr("To provide VPN service, Corvane needs your consent before collecting limited operational data.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.body
                    color: Theme.secondaryText
                }
            }

            Column {
                width: parent.width
                spacing: 16
                ConsentSection {
                    width: parent.width
                    title: "Data we collect"
                    rows: ["Account ID and subscription status",
                           "Device ID and hashed device identifier",
                           "App version, iOS version, and platform",
                           "IP address and approximate country from API requests",
                           "VPN region/node selection, connection status, timestamps, latency, and bandwidth usage"]
                }
                // Everything under the first section lies below the sheet's first screen, so it is
                // made once the sheet has been on screen for a frame (and read and compiled then).
                Loader {
                    id: end
                    width: parent.width
                    active: firstFrame.presented
                    source: "qrc:/qt/qml/Corvane/Home/VPNDataConsentEnd.qml"
                }
                Connections {
                    target: end.item as VPNDataConsentEnd
                    function onAgree() { sheet.agree() }
                    function onDecline() { sheet.decline() }
                }
            }
        }
    }
}
