import QtQuick
import Corvane 1.0
import Corvane.Controls

// The account card's plan row: "Current Plan" and the plan pill, in its pro style for "Pro".
Item {
    id: line
    property string planName
    property bool isPro: false

    implicitHeight: Math.max(title.implicitHeight, pill.height)

    UiText {
        id: title
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Current Plan")
        color: Theme.secondaryText
        font.pixelSize: Theme.subheadline
    }
    PlanPill {
        id: pill
        objectName: line.objectName + "Pill"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: line.planName
        isPro: line.isPro
        compact: false
    }
}
