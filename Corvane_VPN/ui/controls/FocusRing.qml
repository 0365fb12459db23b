import QtQuick
import Corvane 1.0

// The keyboard focus mark of a control: a green outline just outside its parent, shown while
// `shown` (bind the control's `visualFocus`: focus that came from the keyboard, never a click).
//   FocusRing { shown: control.visualFocus; radius: 8 }
Rectangle {
    property bool shown: false
    // How far the outline stands off the parent's edge.
    property real inset: -2

    anchors.fill: parent
    anchors.margins: inset
    z: 10
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: Theme.green
    radius: 6
    Accessible.ignored: true
}
