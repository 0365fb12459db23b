import QtQuick
import Corvane 1.0
import Corvane.Controls

// A capsule with an upper-cased title on a faint tint; callers pass translated titles.
Rectangle {
    id: pill
    property string title
    property color tint: Theme.green
    property color foreground: Theme.green

    implicitWidth: label.implicitWidth + 32
    implicitHeight: label.implicitHeight + 16
    radius: height / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, tint.a * 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: title
    Accessible.ignored: Modality.hides(pill)

    UiText {
        id: label
        objectName: pill.objectName + "Text"
        anchors.centerIn: parent
        text: pill.title.toUpperCase()
        textFormat: Text.PlainText
        color: pill.foreground
        font.family: Theme.fontFamily
        font.pixelSize: 15
        font.weight: Font.DemiBold
        font.letterSpacing: 1.2
        Accessible.ignored: true
    }
}
