import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0

// One rounded-border entry of a form: a white box with a thin border, an optional leading symbol,
// the text field with its placeholder, and for secret entries an eye button that shows or hides
// the text. `invalid` draws the red border. The field's text is `text`; `accepted()` on Return.
// A screen reader finds the field named by `label` (the placeholder when there is none); a
// secret entry never tells it what is typed.
//   TextFieldRow {
//       objectName: "recoveryEmail"          // the field itself is objectName + "Input"
//       width: parent.width
//       label: qsTr("Email")
//       placeholder: "name@gmail.com"
//       text: model.email
//       onTextEdited: model.email = text
//   }
Rectangle {
    id: row
    property alias text: field.text
    property alias placeholder: field.placeholderText
    property alias field: field
    property string label
    property string symbol
    property bool secure: false
    // Whether a secret entry shows its text; the eye button toggles it.
    property bool revealed: false
    property bool invalid: false
    signal accepted()
    signal textEdited()

    implicitHeight: 40
    radius: 6
    color: "white"
    border.width: invalid ? 1.3 : 1
    border.color: invalid ? Theme.red : Theme.divider

    FocusRing {
        objectName: row.objectName + "FocusRing"
        shown: field.activeFocus
        invalid: row.invalid
        radius: row.radius + 2
    }
    Row {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 6
        spacing: 8
        Icon {
            id: leading
            anchors.verticalCenter: parent.verticalCenter
            visible: row.symbol !== ""
            symbol: row.symbol
            size: 13
            color: Theme.secondaryText
        }
        TextField {
            id: field
            objectName: row.objectName + "Input"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - (leading.visible ? leading.width + 8 : 0)
                   - (eye.visible ? eye.width + 8 : 0)
            leftPadding: 0
            rightPadding: 0
            background: null
            echoMode: row.secure && !row.revealed ? TextInput.Password : TextInput.Normal
            selectByMouse: true
            color: Theme.primaryText
            placeholderTextColor: Theme.tertiaryText
            font.family: Theme.fontFamily
            font.pixelSize: 12
            // The name a screen reader announces (see ControlAccessible).
            property string accessibleName: row.label !== "" ? row.label : placeholderText
            Accessible.name: accessibleName
            Accessible.description: row.label !== "" ? placeholderText : ""
            Accessible.passwordEdit: row.secure
            Accessible.ignored: Modality.hides(field)
            onAccepted: row.accepted()
            onTextEdited: row.textEdited()
        }
        CircleIconButton {
            id: eye
            objectName: row.objectName + "Reveal"
            anchors.verticalCenter: parent.verticalCenter
            visible: row.secure
            side: 28
            symbol: row.revealed ? "eye.fill" : "eye.slash.fill"
            color: Theme.secondaryText
            accessibleName: row.revealed ? qsTr("Hide password") : qsTr("Show password")
            onClicked: row.revealed = !row.revealed
        }
    }
}
