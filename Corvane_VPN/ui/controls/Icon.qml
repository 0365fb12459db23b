import QtQuick
import Corvane 1.0

// One symbol, named by its system symbol name ("house.fill"), in `color`: a glyph of our icon
// font, or where the font has none of the symbol's fill, our drawing in the same box. Either way
// it fills a `size` square and centres in a wider item.
Item {
    id: icon
    property string symbol
    property real size: 14
    property int weight: Font.Normal
    property color color: "black"
    // The icon-font ligature drawn; empty while our drawing stands for the symbol.
    readonly property alias text: glyph.text
    readonly property string artwork: Theme.iconArtwork(symbol)

    implicitWidth: artwork !== "" ? glyph.implicitHeight : glyph.implicitWidth
    implicitHeight: glyph.implicitHeight
    // A symbol is decoration; the control around it carries the name.
    Accessible.ignored: true

    Text {
        id: glyph
        anchors.fill: parent
        visible: text !== ""
        text: Theme.icon(icon.symbol)
        color: icon.color
        font.family: Theme.iconFontFamily
        font.pixelSize: icon.size
        font.weight: icon.weight
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
    AssetImage {
        anchors.centerIn: parent
        // The font's line box is its em square: the drawing takes the glyph's box.
        width: glyph.implicitHeight
        height: glyph.implicitHeight
        visible: name !== ""
        name: icon.artwork
        tint: icon.color
    }
}
