pragma ComponentBehavior: Bound

import QtQuick
import Corvane 1.0

// A small indeterminate progress indicator in `color`.
Item {
    id: dots
    property color color: Theme.secondaryText
    implicitWidth: 16
    implicitHeight: 16
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Loading")
    Accessible.ignored: Modality.hides(dots)
    RotationAnimator on rotation {
        from: 0
        to: 360
        duration: 900
        loops: Animation.Infinite
        running: dots.visible
    }
    Repeater {
        model: 8
        Rectangle {
            required property int index
            x: dots.width / 2 - 1 + 6 * Math.sin(index * Math.PI / 4)
            y: dots.height / 2 - 1 - 6 * Math.cos(index * Math.PI / 4)
            width: 2.5
            height: 2.5
            radius: 1.25
            color: dots.color
            opacity: 0.25 + index * 0.09
        }
    }
}
