import QtQuick
import Corvane 1.0
import Corvane.Controls

// Offers an upgrade when the plan's data is used up.
Rectangle {
    id: card
    signal upgradeTapped()

    implicitHeight: column.implicitHeight + 28
    radius: 8
    border.width: 1
    border.color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.2)
    gradient: Gradient {
        GradientStop { position: 0.0; color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.11) }
        GradientStop { position: 1.0; color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.1) }
    }

    Column {
        id: column
        x: 14
        y: 14
        width: card.width - 28
        spacing: 12
        Row {
            width: parent.width
            spacing: 12
            Rectangle {
                width: 38
                height: 38
                radius: 8
                color: Theme.red
                Icon {
                    anchors.centerIn: parent
                    symbol: "drop.triangle.fill"
                    size: Theme.title3
                    weight: Font.Bold
                    color: "white"
                }
            }
            Column {
                width: parent.width - 50
                spacing: 4
                UiText {
                    width: parent.width
                    text: qsTr("Data is used up")
                    textFormat: Text.PlainText
                    color: Theme.primaryText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.headline
                    font.weight: Font.Black
                    wrapMode: Text.Wrap
                }
                UiText {
                    width: parent.width
                    text: qsTr("Upgrade your plan to unlock regions and keep connecting.")
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.caption
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                }
            }
        }
        PlainButton {
            objectName: "dataExhaustedUpgradeButton"
            text: qsTr("Upgrade your plan")
            onClicked: card.upgradeTapped()
            width: parent.width
            height: Math.max(42, buttonRow.implicitHeight)
            focusRadius: 10
            Rectangle {
                anchors.fill: parent
                radius: 8
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0.0; color: Theme.red }
                    GradientStop { position: 1.0; color: Theme.green }
                }
            }
            Row {
                id: buttonRow
                anchors.centerIn: parent
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "arrow.up.circle.fill"
                    size: Theme.subheadline
                    weight: Font.Bold
                    color: "white"
                }
                UiText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Upgrade your plan")
                    textFormat: Text.PlainText
                    color: "white"
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.Black
                    Accessible.ignored: true
                }
            }
        }
    }
}
