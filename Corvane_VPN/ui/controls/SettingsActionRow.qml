import QtQuick
import Corvane 1.0

// One action row of the settings and support lists: a symbol and a title, red for the account
// actions that end or destroy the session. The whole row takes the click (or Space / Return); a
// screen reader finds a button named by its title. A disabled row is drawn dimmed.
//   SettingsActionRow {
//       objectName: "signOutRow"
//       width: parent.width
//       title: qsTr("Sign Out")
//       symbol: "rectangle.portrait.and.arrow.right"
//       destructive: true
//       onClicked: model.signOut()
//   }
PlainButton {
    id: row
    property string title
    property string symbol
    property bool destructive: false

    text: title
    implicitHeight: Math.max(34, label.implicitHeight + 14)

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
}
