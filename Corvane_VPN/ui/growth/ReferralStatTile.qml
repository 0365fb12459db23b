import QtQuick
import Corvane 1.0
import Corvane.Controls

// One figure of the overview card: a small title over a green value.
Rectangle {
    id: tile
    property string title
    property string value

    implicitHeight: Math.max(42, column.implicitHeight + 14)
    radius: 7
    color: Theme.background

    Column {
        id: column
        x: 7
        y: 7
        width: tile.width - 14
        spacing: 3
        UiText {
            objectName: tile.objectName + "Title"
            width: parent.width
            text: tile.title
            color: Theme.secondaryText
            // 8 rather than 9: "First-purchase" must fit one line of the narrow tile, or the
            // title breaks at its hyphen and its second line is cut.
            font.pixelSize: 8
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        UiText {
            objectName: tile.objectName + "Value"
            width: parent.width
            text: tile.value
            color: Theme.green
            font.pixelSize: 11
            font.weight: Font.Bold
            elide: Text.ElideRight
        }
    }
}
