import QtQuick
import Corvane 1.0
import Corvane.Controls

// One device bound to the account: its platform symbol, title, badges, identifier and detail
// line, and for every device but this one the Unbind button. Reads the role values of a
// BoundDevicesModel row.
Rectangle {
    id: row
    required property string deviceID
    required property string title
    required property bool isCurrent
    required property bool isOnline
    required property string platformIcon
    required property string detailLine
    required property bool canUnbind
    required property bool isUnbinding
    required property bool unbindEnabled
    required property string unbindText
    signal unbindChosen(string deviceID)

    height: 68
    radius: 8
    color: Qt.rgba(Theme.selectionSurface.r, Theme.selectionSurface.g, Theme.selectionSurface.b,
                   Theme.selectionSurface.a * 0.68)

    Icon {
        id: platform
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 22
        symbol: row.platformIcon
        size: 16
        weight: Font.Medium
        color: row.isCurrent ? Theme.green : Theme.secondaryText
    }
    Column {
        anchors.left: platform.right
        anchors.leftMargin: 8
        anchors.right: unbind.visible ? unbind.left : parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Row {
            width: parent.width
            spacing: 4
            // The title takes the width the badges leave. A longer title is scaled down just
            // enough to fit, to 0.72 of its size at the least, and is cut at that scale.
            Item {
                id: titleBox
                readonly property real room: parent.width
                                             - (online.visible ? online.implicitWidth + 4 : 0)
                                             - (badge.visible ? badge.implicitWidth + 4 : 0)
                readonly property real fullWidth: titleText.implicitWidth
                readonly property real fit: fullWidth > room && fullWidth > 0
                                            ? Math.max(0.72, room / fullWidth) : 1
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(fullWidth * fit, Math.max(0, room))
                height: titleText.height * fit
                UiText {
                    id: titleText
                    objectName: row.objectName + "Title"
                    width: Math.min(implicitWidth, Math.max(0, titleBox.room) / titleBox.fit)
                    scale: titleBox.fit
                    transformOrigin: Item.TopLeft
                    text: row.title
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            OnlineStatusPill {
                id: online
                objectName: row.objectName + "Online"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.isOnline
            }
            Rectangle {
                id: badge
                objectName: row.objectName + "CurrentBadge"
                anchors.verticalCenter: parent.verticalCenter
                visible: row.isCurrent
                implicitWidth: badgeText.implicitWidth + 8
                implicitHeight: badgeText.implicitHeight + 4
                radius: 5
                color: Theme.green
                UiText {
                    id: badgeText
                    anchors.centerIn: parent
                    text: qsTr("Current").toUpperCase()
                    color: "white"
                    font.pixelSize: 8
                    font.weight: Font.Bold
                }
            }
        }
        UiText {
            objectName: row.objectName + "ID"
            width: parent.width
            text: row.deviceID
            color: Theme.secondaryText
            font.family: Theme.monospaceFontFamily
            font.pixelSize: 9
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        UiText {
            objectName: row.objectName + "Detail"
            width: parent.width
            visible: row.detailLine !== ""
            text: row.detailLine
            color: Qt.rgba(Theme.secondaryText.r, Theme.secondaryText.g, Theme.secondaryText.b,
                           Theme.secondaryText.a * 0.85)
            font.pixelSize: 9
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    PlainButton {
        id: unbind
        objectName: row.objectName + "Unbind"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: row.canUnbind
        width: Math.max(56, unbindLabel.implicitWidth + 10)
        height: 26
        enabled: row.unbindEnabled
        text: row.unbindText
        onClicked: row.unbindChosen(row.deviceID)
        // Every row has its own Unbind: the name says which device it removes.
        Accessible.name: row.unbindText + ", " + row.title
        Accessible.description: row.deviceID
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.08)
        }
        Row {
            id: unbindLabel
            anchors.centerIn: parent
            spacing: 6
            BusyDots {
                anchors.verticalCenter: parent.verticalCenter
                visible: row.isUnbinding
                width: 10
                height: 10
                scale: 0.6
                color: Theme.red
            }
            UiText {
                objectName: row.objectName + "UnbindText"
                anchors.verticalCenter: parent.verticalCenter
                text: row.unbindText
                color: Theme.red
                font.pixelSize: 9
                font.weight: Font.Bold
                Accessible.ignored: true
            }
        }
    }
}
