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
                ConsentSection {
                    width: parent.width
                    title: "How we use this data"
                    rows: ["Provide VPN connectivity",
                           "Manage subscriptions and device limits",
                           "Prevent abuse",
                           "Monitor connection quality",
                           "Troubleshoot service issues"]
                }
                ConsentSection {
                    width: parent.width
                    title: "Our commitment"
                    rows: ["We do not sell user data.",
                           "We do not use browsing activity for advertising or profiling.",
                           "We do not store browsing history, full URLs, packet payloads, message contents, or app traffic contents."]
                }
            }

            PlainButton {
                objectName: "consentPrivacyLink"
                text: qsTr("Privacy Policy")
                onClicked: Content.openPrivacyPolicy()
                accessibleRole: Accessible.Link
                width: link.implicitWidth
                height: link.implicitHeight
                Row {
                    id: link
                    spacing: 5
                    Icon {
                        symbol: "lock"
                        size: Theme.subheadline
                        weight: Font.DemiBold
                        color: Theme.green
                    }
                    UiText {
                        text: qsTr("Privacy Policy")
                        textFormat: Text.PlainText
                        font.pixelSize: Theme.subheadline
                        font.weight: Font.DemiBold
                        color: Theme.green
                        Accessible.ignored: true
                    }
                }
            }

            Column {
                width: parent.width
                spacing: 12
                topPadding: 4

                PlainButton {
                    objectName: "consentAgree"
                    text: qsTr("Agree and Continue")
                    onClicked: sheet.agree()
                    width: parent.width
                    height: Math.max(52, agreeLabel.implicitHeight + 16)
                    focusRadius: 10
                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: Theme.green
                    }
                    UiText {
                        id: agreeLabel
                        anchors.centerIn: parent
                        width: parent.width - 16
                        horizontalAlignment: Text.AlignHCenter
                        text: qsTr("Agree and Continue")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.headline
                        font.weight: Font.Bold
                        color: "white"
                        Accessible.ignored: true
                    }
                }
                TextButton {
                    objectName: "consentDecline"
                    text: qsTr("Decline")
                    onClicked: sheet.decline()
                    width: parent.width
                    height: Math.max(44, implicitHeight + 12)
                    color: Theme.red
                }
            }
        }
    }
}
