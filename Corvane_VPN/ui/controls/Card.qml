import QtQuick
import Corvane 1.0

// A rounded panel on the theme's surface: children are laid out in a column inside `padding`.
//   Card {
//       width: parent.width
//       UiText { text: qsTr("Devices"); font.weight: Font.Bold }
//       UiText { text: model.deviceCount }
//   }
Rectangle {
    id: card
    property real padding: 14
    property alias spacing: column.spacing
    default property alias content: column.data

    implicitHeight: column.implicitHeight + 2 * padding
    radius: 8
    color: Theme.surface

    Column {
        id: column
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 10
    }
}
