pragma ComponentBehavior: Bound

import QtQuick
import Corvane 1.0

// A titled group of rows: the header text above a rounded surface holding the rows in a column,
// with a thin divider between rows. Children are the rows.
//   ListSection {
//       width: parent.width
//       title: qsTr("Support")
//       LinkRow { ... }
//       LinkRow { ... }
//   }
Column {
    id: section
    property string title
    property color background: Theme.surface
    property bool dividers: true
    default property alias rows: rowColumn.data

    spacing: 6

    UiText {
        objectName: section.objectName + "Title"
        x: 4
        visible: section.title !== ""
        width: section.width - 8
        text: section.title
        color: Theme.secondaryText
        font.pixelSize: Theme.caption
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }
    Rectangle {
        width: section.width
        height: rowColumn.implicitHeight
        radius: 8
        color: section.background
        clip: true
        Column {
            id: rowColumn
            width: parent.width
        }
        // Dividers between visible rows, drawn over the rows' bottom edges.
        Repeater {
            model: section.dividers ? rowColumn.children.length : 0
            Rectangle {
                required property int index
                readonly property Item rowItem: rowColumn.children[index]
                visible: rowItem && rowItem.visible && rowItem.y + rowItem.height < rowColumn.height - 1
                x: 12
                y: rowItem ? rowItem.y + rowItem.height - 1 : 0
                width: section.width - 12
                height: 1
                color: Qt.rgba(Theme.divider.r, Theme.divider.g, Theme.divider.b, Theme.divider.a * 0.42)
            }
        }
    }
}
