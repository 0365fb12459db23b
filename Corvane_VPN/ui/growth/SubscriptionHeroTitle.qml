import QtQuick
import Corvane 1.0
import Corvane.Controls

// The "Upgrade Now!" banner at the top of the subscription screen.
Item {
    id: hero
    objectName: "subscriptionHeroTitle"
    implicitHeight: row.implicitHeight + 16

    Rectangle {
        anchors.fill: parent
        radius: 8
        opacity: 0.82
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.13) }
            GradientStop { position: 1; color: Qt.rgba(0.48, 0.22, 0.92, 0.1) }
        }
    }
    Row {
        id: row
        x: 9
        y: 8
        width: hero.width - 18
        spacing: 8
        Rectangle {
            width: 32
            height: 32
            radius: 8
            color: Theme.green
            Icon {
                anchors.centerIn: parent
                symbol: "sparkles"
                size: 14
                weight: Font.Black
                color: "white"
            }
        }
        SubscriptionGradientText {
            objectName: "subscriptionHeroText"
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - 40
            height: implicitHeight
            text: qsTr("Upgrade Now!")
            fontFamily: Theme.fontFamily
            pixelSize: 18
            minimumScale: 0.72
            startColor: Theme.green
            endColor: Qt.rgba(0.48, 0.22, 0.92, 1)
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
