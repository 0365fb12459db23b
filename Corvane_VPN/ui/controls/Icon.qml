import QtQuick
import Corvane 1.0

// One symbol of our icon font, named by its system symbol name ("house.fill").
Text {
    property string symbol
    property real size: 14
    property int weight: Font.Normal

    text: Theme.icon(symbol)
    font.family: Theme.iconFontFamily
    font.pixelSize: size
    font.weight: weight
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    // A symbol is decoration; the control around it carries the name.
    Accessible.ignored: true
}
