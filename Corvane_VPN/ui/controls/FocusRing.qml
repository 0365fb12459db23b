import QtQuick
import Corvane 1.0

// The keyboard focus mark of a control: a green outline just outside its parent, shown while
// `shown` (bind the control's `visualFocus`: focus that came from the keyboard, never a click).
// On a control whose input is `invalid` the outline is red, so that focus never makes a field
// with an error look fine. When it appears, the nearest scrolling view moves the control into
// sight.
//   FocusRing { shown: control.visualFocus; invalid: control.invalid; radius: 8 }
Rectangle {
    id: ring
    property bool shown: false
    property bool invalid: false
    // How far the outline stands off the parent's edge.
    property real inset: -2

    anchors.fill: parent
    anchors.margins: inset
    z: 10
    visible: shown
    color: "transparent"
    border.width: 2
    border.color: invalid ? Theme.red : Theme.green
    radius: 6
    Accessible.ignored: true

    onShownChanged: if (shown) ring.bringIntoView()

    function bringIntoView() {
        const control = ring.parent
        if (!control || !ring.shown) return
        for (let node = control.parent; node; node = node.parent) {
            const flickable = node as Flickable
            if (!flickable) continue
            const margin = 8
            const top = control.mapToItem(flickable.contentItem, 0, 0).y
            const bottom = top + control.height
            const lowest = flickable.originY
            const highest = Math.max(lowest, flickable.originY + flickable.contentHeight
                                             - flickable.height)
            if (top - margin < flickable.contentY) {
                flickable.contentY = Math.max(lowest, top - margin)
            } else if (bottom + margin > flickable.contentY + flickable.height) {
                flickable.contentY = Math.min(highest, bottom + margin - flickable.height)
            }
            return
        }
    }
}
