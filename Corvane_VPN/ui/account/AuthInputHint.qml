import QtQuick
import Corvane 1.0
import Corvane.Controls

// One line of guidance under an account input: grey with an info symbol, red with an exclamation
// mark while the input is invalid. Sits 4 px closer to the input above it.
Item {
    id: hint
    property string text
    property bool isInvalid: false
    readonly property color tint: isInvalid ? Theme.red : Theme.secondaryText

    implicitWidth: line.implicitWidth
    implicitHeight: line.implicitHeight - 4

    Row {
        id: line
        y: -4
        width: hint.width
        spacing: 6
        Icon {
            objectName: hint.objectName + "Icon"
            anchors.verticalCenter: parent.verticalCenter
            symbol: hint.isInvalid ? "exclamationmark.circle.fill" : "info.circle"
            size: 9
            color: hint.tint
        }
        UiText {
            objectName: hint.objectName + "Text"
            anchors.verticalCenter: parent.verticalCenter
            width: hint.width - 15
            text: hint.text
            color: hint.tint
            font.pixelSize: 9
            font.weight: Font.Medium
            wrapMode: Text.WordWrap
        }
    }
}
