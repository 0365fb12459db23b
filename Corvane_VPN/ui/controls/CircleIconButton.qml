import QtQuick
import Corvane 1.0

// An icon-only button: the symbol at 14 px, centred in a side × side square that takes the click.
// No circle, border or background; the colour comes from `color`. A screen reader finds it as a
// button named `accessibleName` and presses it like a click.
Item {
    id: root
    property string symbol
    property int weight: Font.DemiBold
    property real side: 28
    property color color: Theme.primaryText
    property string accessibleName
    signal clicked()

    width: side
    height: side

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: if (root.enabled) root.clicked()
    Accessible.ignored: Modality.hides(root)

    Icon {
        anchors.centerIn: parent
        symbol: root.symbol
        size: 14
        weight: root.weight
        color: root.color
        Accessible.ignored: true
    }
    MouseArea {
        objectName: root.objectName + "Area"
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
