import QtQuick
import Corvane 1.0
import Corvane.Controls

// The consent sheet below its first screen: the last two sections, the privacy link and the two
// answers. The sheet makes it after its first frame and passes the answers on.
Column {
    id: end
    signal agree()
    signal decline()

    spacing: 22

    Column {
        width: parent.width
        spacing: 16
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
                anchors.verticalCenter: parent.verticalCenter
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
            onClicked: end.agree()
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
            onClicked: end.decline()
            width: parent.width
            height: Math.max(44, implicitHeight + 12)
            color: Theme.red
        }
    }
}
