import QtQuick
import Corvane 1.0
import Corvane.Controls

// One plan: the accent bar, the "Pro" badge, the name, the saving badge and the price on one
// row, and the traffic, region and device line under it. `card` is one entry of the
// subscription model's `cards`. The whole rounded rectangle takes the tap.
PlainButton {
    id: planCard
    property var card
    signal tapped()

    readonly property color accent: card.accentColor
    implicitHeight: 49
    text: card.name + " " + card.priceText
    focusRadius: 10
    onClicked: planCard.tapped()

    Rectangle {
        id: plate
        objectName: planCard.objectName + "Plate"
        anchors.fill: parent
        radius: 8
        scale: planCard.card.isPressed ? 0.985 : 1
        Behavior on scale { NumberAnimation { duration: 140; easing.type: Easing.OutQuad } }
        border.width: 1
        border.color: Qt.rgba(planCard.accent.r, planCard.accent.g, planCard.accent.b, 0.36)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.15) }
            GradientStop { position: 1; color: Qt.rgba(planCard.accent.r, planCard.accent.g, planCard.accent.b, 0.06) }
        }

        Column {
            x: 8
            y: 5
            width: plate.width - 16
            spacing: 3
            Item {
                width: parent.width
                height: 24
                Row {
                    id: leading
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 3
                        height: 24
                        radius: 2
                        color: planCard.accent
                    }
                    PlanPill {
                        objectName: planCard.objectName + "ProBadge"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: planCard.card.showsProBadge
                        text: "Pro"
                        isPro: true
                        compact: true
                    }
                }
                UiText {
                    objectName: planCard.objectName + "Name"
                    anchors.left: leading.right
                    anchors.leftMargin: 6
                    anchors.right: trailing.left
                    anchors.rightMargin: 2
                    anchors.verticalCenter: parent.verticalCenter
                    text: planCard.card.name
                    font.pixelSize: 11
                    font.weight: Font.Bold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: Math.round(11 * 0.68)
                    elide: Text.ElideRight
                }
                Row {
                    id: trailing
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: planCard.card.savingsText !== ""
                        width: savings.implicitWidth + 8
                        height: savings.implicitHeight + 4
                        radius: height / 2
                        color: Qt.rgba(planCard.accent.r, planCard.accent.g, planCard.accent.b, 0.1)
                        UiText {
                            id: savings
                            objectName: planCard.objectName + "Savings"
                            anchors.centerIn: parent
                            text: planCard.card.savingsText
                            color: planCard.accent
                            font.pixelSize: 8
                            font.weight: Font.Black
                        }
                    }
                    UiText {
                        objectName: planCard.objectName + "Price"
                        anchors.verticalCenter: parent.verticalCenter
                        text: planCard.card.priceText
                        font.pixelSize: 13
                        font.weight: Font.Bold
                    }
                }
            }
            UiText {
                objectName: planCard.objectName + "Features"
                leftPadding: 9
                width: parent.width
                text: planCard.card.featureLine
                color: Theme.secondaryText
                font.pixelSize: 8
                font.weight: Font.Medium
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Math.round(8 * 0.64)
                elide: Text.ElideRight
            }
        }
    }
}
