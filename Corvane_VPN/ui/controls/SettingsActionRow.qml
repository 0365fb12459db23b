import QtQuick
import Corvane 1.0

// One action row of the settings and support lists: a symbol and a title, red for the account
// actions that end or destroy the session. The whole row takes the click; a screen reader presses
// it like a button named by its title.
//   SettingsActionRow {
//       objectName: "signOutRow"
//       width: parent.width
//       title: qsTr("Sign Out")
//       symbol: "rectangle.portrait.and.arrow.right"
//       destructive: true
//       onClicked: model.signOut()
//   }
Item {
    id: row
    property string title
    property string symbol
    property bool destructive: false
    signal clicked()

    implicitHeight: Math.max(34, label.implicitHeight + 14)
    opacity: enabled ? 1.0 : 0.5

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: if (row.enabled) row.clicked()

    Row {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 9
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            symbol: row.symbol
            size: 14
            weight: Font.Medium
            color: row.destructive ? Theme.red : Theme.green
        }
        UiText {
            id: label
            objectName: row.objectName + "Title"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 22 - 9
            text: row.title
            font.pixelSize: 12
            color: row.destructive ? Theme.red : Theme.primaryText
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
    MouseArea {
        objectName: row.objectName + "Area"
        anchors.fill: parent
        enabled: row.enabled
        onClicked: row.clicked()
    }
}
