pragma ComponentBehavior: Bound

import QtQuick
import Corvane 1.0

// The box of the alert that AlertHost shows: the title, the message and a row of buttons, all of
// `Alerts` (AlertCenter). AlertHost makes it while an alert shows, so that its texts, each laid
// out in a font of its own, are not made at start-up for alerts that most launches never show.
Item {
    Rectangle {
        anchors.centerIn: parent
        width: parent.width - 48
        height: box.implicitHeight
        radius: 12
        color: Theme.windowBackground
        Accessible.role: Accessible.AlertMessage
        Accessible.name: Alerts.title

        Column {
            id: box
            width: parent.width
            topPadding: 16

            UiText {
                objectName: Alerts.name + "Title"
                width: parent.width - 32
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                text: Alerts.title
                wrapMode: Text.Wrap
                font.pixelSize: Theme.headline
                font.weight: Font.Bold
                bottomPadding: Alerts.message === "" ? 14 : 0
            }
            UiText {
                objectName: Alerts.name + "Message"
                visible: Alerts.message !== ""
                width: parent.width - 32
                anchors.horizontalCenter: parent.horizontalCenter
                topPadding: 6
                bottomPadding: 14
                horizontalAlignment: Text.AlignHCenter
                text: Alerts.message
                wrapMode: Text.Wrap
                font.pixelSize: Theme.footnote
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.divider
            }
            Row {
                width: parent.width
                Repeater {
                    id: buttons
                    model: Alerts.buttons
                    delegate: PlainButton {
                        id: button
                        required property var modelData
                        required property int index
                        objectName: Alerts.name + modelData.name
                        width: parent.width / buttons.count
                        height: 40
                        text: modelData.title
                        onClicked: Alerts.choose(button.index)
                        Rectangle {
                            visible: button.index > 0
                            width: 1
                            height: parent.height
                            color: Theme.divider
                        }
                        UiText {
                            anchors.centerIn: parent
                            width: parent.width - 12
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            // A long title beside another ("Change Password", "Passwort
                            // ändern") shrinks before it is cut.
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: Math.round(Theme.headline * 0.7)
                            text: button.modelData.title
                            font.pixelSize: Theme.headline
                            font.weight: button.modelData.role === "cancel" && buttons.count > 1
                                         ? Font.Normal : Font.DemiBold
                            color: button.modelData.role === "destructive" ? Theme.red : Theme.green
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
}
