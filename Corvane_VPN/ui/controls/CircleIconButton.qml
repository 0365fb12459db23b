import QtQuick
import Corvane 1.0

// An icon-only button: the symbol at 14 px, centred in a side × side square that takes the click.
// No circle, border or background; the colour comes from `color`. A screen reader finds it as a
// button named `accessibleName`.
PlainButton {
    id: root
    property string symbol
    property int weight: Font.DemiBold
    property real side: 28
    property color color: Theme.primaryText
    property alias accessibleName: root.text

    implicitWidth: side
    implicitHeight: side
    width: side
    height: side

    Icon {
        anchors.centerIn: parent
        symbol: root.symbol
        size: 14
        weight: root.weight
        color: root.color
        Accessible.ignored: true
    }
}
