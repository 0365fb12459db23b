import QtQuick
import QtQuick.Controls.Basic
import Corvane 1.0
import Corvane.Controls

// One entry of the account forms: a green leading symbol, the field (hidden text while secure and
// not shown), an optional eye button and a red border when the input is invalid. The form owns
// the text and whether a secret shows: bind `text` and `isTextVisible`, write back in
// `textEdited()` and `visibilityToggled()`. The field's accessible name is the placeholder (the
// label, such as "Password"); a secure field never tells a screen reader what is typed.
//   AuthInputRow {
//       objectName: "passwordRow"                 // the field is objectName + "Input"
//       icon: "lock.fill"
//       placeholder: qsTr("Password")
//       text: model.password
//       isSecure: true
//       isTextVisible: model.isPasswordVisible
//       showsVisibilityToggle: true
//       onTextEdited: model.password = text
//       onVisibilityToggled: model.isPasswordVisible = !model.isPasswordVisible
//   }
Rectangle {
    id: row
    property string icon
    property string placeholder
    property alias text: field.text
    property bool isSecure: false
    property bool isTextVisible: true
    property bool showsVisibilityToggle: false
    property bool isInvalid: false
    readonly property alias field: field
    readonly property bool showsSecureField: isSecure && !isTextVisible
    signal textEdited()
    signal accepted()
    signal visibilityToggled()

    implicitHeight: 38
    radius: 8
    color: Theme.selectionSurface
    // The border sits on the edge and is clipped by the rounded shape: only its inner half shows.
    border.width: 0.65
    border.color: isInvalid ? Theme.red : "transparent"

    FocusRing {
        objectName: row.objectName + "FocusRing"
        shown: field.activeFocus
        invalid: row.isInvalid
        radius: row.radius + 2
    }
    Row {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 8
        Icon {
            id: leading
            objectName: row.objectName + "Icon"
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            symbol: row.icon
            size: 13
            weight: Font.DemiBold
            color: Theme.green
        }
        TextField {
            id: field
            objectName: row.objectName + "Input"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - leading.width - 8 - (eye.visible ? eye.width + 8 : 0)
            leftPadding: 0
            rightPadding: 0
            background: null
            placeholderText: row.placeholder
            echoMode: row.showsSecureField ? TextInput.Password : TextInput.Normal
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                              | (row.showsSecureField ? Qt.ImhSensitiveData | Qt.ImhHiddenText : 0)
            selectByMouse: true
            color: Theme.primaryText
            placeholderTextColor: Theme.tertiaryText
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.DemiBold
            // The name a screen reader announces (see ControlAccessible).
            property string accessibleName: row.placeholder
            Accessible.role: Accessible.EditableText
            Accessible.name: row.placeholder
            Accessible.passwordEdit: row.isSecure
            Accessible.ignored: Modality.hides(field)
            onTextEdited: row.textEdited()
            onAccepted: row.accepted()
        }
        CircleIconButton {
            id: eye
            objectName: row.objectName + "Reveal"
            anchors.verticalCenter: parent.verticalCenter
            visible: row.showsVisibilityToggle
            side: 22
            symbol: row.isTextVisible ? "eye.fill" : "eye.slash.fill"
            weight: Font.DemiBold
            color: Theme.secondaryText
            accessibleName: row.isTextVisible ? qsTr("Hide password") : qsTr("Show password")
            onClicked: row.visibilityToggled()
        }
    }
}
