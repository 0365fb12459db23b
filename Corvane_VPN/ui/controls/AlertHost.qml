pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Corvane 1.0

// Shows the alerts of the `Alerts` singleton (AlertCenter), one at a time, modally above the
// whole popover: tab bar, settings button and sheets included. Placed exactly once, in the root
// view. Screens never place one; they present alerts through `Alerts` (C++:
// AlertCenter::present) or with an AlertBinding bound to their model's flag. Escape answers with
// the cancel button, Return with the other one.
T.Popup {
    id: host
    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    z: 1000
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: T.Popup.NoAutoClose
    visible: Alerts.isPresenting
    background: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }

    contentItem: Item { // qmllint disable deferred-property-id
        id: frame
        objectName: Alerts.isPresenting ? Alerts.name : ""
        readonly property int modalLayer: 2
        focus: true
        Keys.onEscapePressed: Alerts.cancel()
        Keys.onReturnPressed: Alerts.confirm()
        Keys.onEnterPressed: Alerts.confirm()

        // Made while an alert shows, and gone with it.
        Loader {
            anchors.fill: parent
            active: Alerts.isPresenting
            source: "qrc:/qt/qml/Corvane/Controls/AlertBox.qml"
        }
    }
}
