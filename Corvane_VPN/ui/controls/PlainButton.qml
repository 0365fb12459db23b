import QtQuick
import QtQuick.Templates as T
import Corvane 1.0

// The base of every control a user presses: a Qt Quick Controls button without any look of its
// own. Qt gives it keyboard focus (Tab and Shift+Tab in the order of the item tree), Space,
// the disabled state and the accessible role Button named by `text`; this adds Return and Enter,
// the focus ring and the modal layer (see Modality). The look is its children:
//   PlainButton {
//       objectName: "cancelButton"
//       text: qsTr("Cancel")                 // what a screen reader announces
//       implicitWidth: label.implicitWidth + 20
//       implicitHeight: 30
//       onClicked: page.dismiss()
//       UiText { id: label; anchors.centerIn: parent; text: parent.text }
//   }
// `text` is not drawn: a child shows it. A disabled button is drawn dimmed, the whole control at
// the theme's disabled opacity, on every screen alike; a button that should look unavailable sets
// `enabled: false`, so that it is disabled for the hand and for assistive tools too.
T.AbstractButton {
    id: control
    // The corner radius of the focus ring.
    property real focusRadius: 6
    // The role a screen reader is told (Accessible.Button, .Link, .PageTab, .ListItem); set it
    // here rather than in Accessible.role, which Qt resets when accessibility starts.
    property int accessibleRole: Accessible.Button

    // Tab reaches it; a click does not take the focus from a text field.
    focusPolicy: Qt.TabFocus
    hoverEnabled: false
    padding: 0
    opacity: enabled ? 1.0 : Theme.disabledOpacity

    Accessible.role: control.accessibleRole
    Accessible.name: control.text
    Accessible.ignored: Modality.hides(control)
    Accessible.onPressAction: if (control.enabled) control.clicked()

    Keys.onReturnPressed: event => {
        event.accepted = true
        control.clicked()
    }
    Keys.onEnterPressed: event => {
        event.accepted = true
        control.clicked()
    }

    FocusRing {
        shown: control.visualFocus
        radius: control.focusRadius
    }
}
