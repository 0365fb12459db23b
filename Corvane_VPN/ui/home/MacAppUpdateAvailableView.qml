import QtQuick
import QtQuick.Layouts
import Corvane 1.0
import Corvane.Controls

// The update prompt. Its texts are shown as written in every language.
Rectangle {
    id: prompt
    signal update()
    signal dismiss()

    color: Theme.windowBackground

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 18
        anchors.topMargin: 8
        anchors.bottomMargin: 10
        spacing: 0

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            PlainButton {
                objectName: "updateClose"
                anchors.right: parent.right
                width: 30
                height: 30
                text: "Not Now"
                focusRadius: 17
                onClicked: prompt.dismiss()
                Rectangle {
                    anchors.fill: parent
                    radius: 15
                    color: Qt.rgba(1, 1, 1, 0.9)
                }
                Icon {
                    anchors.centerIn: parent
                    symbol: "xmark"
                    size: 11
                    weight: Font.Bold
                    color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.72)
                }
            }
        }
        Image {
            Layout.fillWidth: true
            Layout.preferredHeight: 174
            Layout.topMargin: -4
            source: Theme.asset("AppUpdateIllustration")
            sourceSize.height: 348
            fillMode: Image.PreserveAspectFit
            Accessible.ignored: true
        }
        UiText {
            objectName: "updateTitle"
            Layout.fillWidth: true
            Layout.topMargin: 5
            horizontalAlignment: Text.AlignHCenter
            text: "Update Available"
            textFormat: Text.PlainText
            font.pixelSize: 25
            font.weight: Font.Black
            font.letterSpacing: -0.5
            color: Theme.ink
        }
        UiText {
            objectName: "updateMessage"
            Layout.fillWidth: true
            leftPadding: 4
            rightPadding: 4
            topPadding: 8
            horizontalAlignment: Text.AlignHCenter
            text: "A new version of Corvane is available. Update now for the latest improvements and fixes."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: font.pixelSize + 4
            font.pixelSize: 13
            color: Theme.secondaryText
        }
        Item {
            // The flexible space above the buttons.
            Layout.fillHeight: true
            Layout.minimumHeight: 10
        }

        PlainButton {
            objectName: "updateNow"
            Layout.fillWidth: true
            Layout.preferredHeight: 42
            text: "Update Now"
            focusRadius: 16
            onClicked: prompt.update()
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: Theme.green
            }
            UiText {
                anchors.centerIn: parent
                text: "Update Now"
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Bold
                color: "white"
                Accessible.ignored: true
            }
        }
        TextButton {
            objectName: "updateNotNow"
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            text: "Not Now"
            fontSize: 13
            color: Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.68)
            onClicked: prompt.dismiss()
        }
        UiText {
            objectName: "updateFootnote"
            Layout.alignment: Qt.AlignHCenter
            text: "You can continue using this version."
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Theme.tertiaryText
        }
    }
}
