import QtQuick
import Corvane 1.0
import Corvane.Controls

// One line of guidance under an input of the settings forms: grey with the info symbol, or red with the exclamation
// symbol while the input is invalid.
Item {
    id: hint
    property string text
    property bool invalid: false

    implicitHeight: label.implicitHeight

    Row {
        width: parent.width
        spacing: 6
        Icon {
            anchors.verticalCenter: label.verticalCenter
            symbol: hint.invalid ? "exclamationmark.circle.fill" : "info.circle"
            size: 9
            color: hint.invalid ? Theme.red : Theme.secondaryText
        }
        UiText {
            id: label
            objectName: hint.objectName + "Text"
            width: parent.width - 15
            text: hint.text
            font.pixelSize: 9
            font.weight: Font.Medium
            color: hint.invalid ? Theme.red : Theme.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
