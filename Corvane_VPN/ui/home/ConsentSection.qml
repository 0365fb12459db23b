pragma ComponentBehavior: Bound

import QtQuick
import Corvane 1.0
import Corvane.Controls

// A titled list of check-marked rows on the theme's surface. Title and rows are English keys,
// shown translated.
Rectangle {
    id: section
    property string title
    property var rows: []

    implicitHeight: content.implicitHeight + 28
    color: Theme.surface
    radius: 8

    Column {
        id: content
        x: 14
        y: 14
        width: section.width - 28
        spacing: 10

        UiText {
            width: parent.width
            text: qsTr(section.title)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Theme.headline
            font.weight: Font.Bold
            color: Theme.primaryText
        }
        Column {
            width: parent.width
            spacing: 8
            Repeater {
                model: section.rows
                delegate: Row {
                    id: point
                    required property string modelData
                    width: parent.width
                    spacing: 9
                    Icon {
                        id: mark
                        y: 3
                        symbol: "checkmark.circle.fill"
                        size: Theme.caption
                        color: Theme.green
                    }
                    UiText {
                        width: parent.width - mark.width - parent.spacing
                        text: qsTr(point.modelData)
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.subheadline
                        color: Theme.secondaryText
                    }
                }
            }
        }
    }
}
