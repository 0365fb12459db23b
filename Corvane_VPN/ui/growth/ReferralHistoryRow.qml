import QtQuick
import Corvane 1.0
import Corvane.Controls

// One reward of the history: its symbol, date and kind, and the signed number of days in green,
// or in red when it was taken back. A divider follows every row.
Item {
    id: row
    required property string rewardID
    required property string symbol
    required property string dateText
    required property string kindText
    required property string amountText
    required property bool isReversed

    objectName: "referralHistoryRow_" + rewardID
    implicitHeight: content.implicitHeight + 18 + 1

    Item {
        id: content
        x: 9
        y: 9
        width: row.width - 18
        implicitHeight: Math.max(texts.implicitHeight, icon.implicitHeight)
        Icon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            symbol: row.symbol
            size: 14
            color: Theme.green
        }
        Column {
            id: texts
            anchors.left: icon.right
            anchors.leftMargin: 8
            anchors.right: amount.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            UiText {
                objectName: row.objectName + "Date"
                width: parent.width
                text: row.dateText
                font.pixelSize: Theme.caption
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            UiText {
                width: parent.width
                text: row.kindText
                color: Theme.secondaryText
                font.pixelSize: 10
                elide: Text.ElideRight
            }
        }
        UiText {
            id: amount
            objectName: row.objectName + "Amount"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.amountText
            color: row.isReversed ? Theme.red : Theme.green
            font.pixelSize: Theme.caption
            font.weight: Font.Bold
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.divider
    }
}
