import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0

// One input line of a form: an optional leading symbol, the text field with its placeholder, and
// for secret entries an eye button that shows or hides the text. `invalid` draws the red 1.3
// border. The field's text is `text` (two-way); `accepted()` on Return.
//   TextFieldRow {
//       objectName: "passwordField"          // the field itself is objectName + "Input"
//       width: parent.width
//       symbol: "lock"
//       placeholder: qsTr("Password")
//       secure: true
//       invalid: model.showsPasswordHint
//       text: model.password
//       onTextEdited: model.password = text
//   }
Rectangle {
    id: row
    property alias text: field.text
    property alias placeholder: field.placeholderText
    property alias field: field
    property string symbol
    property bool secure: false
    // Whether a secret entry shows its text; the eye button toggles it.
    property bool revealed: false
    property bool invalid: false
    signal accepted()
    signal textEdited()

    implicitHeight: 40
    radius: 8
    color: Theme.surface
    border.width: invalid ? 1.3 : 0
    border.color: Theme.red

    Row {
        anchors.fill: parent
        anchors.leftMargin: 12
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
            Accessible.role: Accessible.EditableText
            Accessible.name: placeholderText
            Accessible.passwordEdit: echoMode === TextInput.Password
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
            symbol: row.revealed ? "eye.slash" : "eye"
            color: Theme.secondaryText
            accessibleName: row.revealed ? qsTr("Hide password") : qsTr("Show password")
            onClicked: row.revealed = !row.revealed
        }
    }
}
