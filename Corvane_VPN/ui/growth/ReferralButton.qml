import QtQuick
import Corvane 1.0
import Corvane.Controls

// A small push button: the default look (a light plate with the title), or `prominent` (white on
// `tint`), or `bordered` (the title or symbol in `tint` on a faint plate). Either a title or a
// symbol. Disabled, it is drawn dimmed and takes no click; a screen reader presses it like a click.
PlainButton {
    id: button
    property string symbol
    property bool prominent: false
    property bool bordered: false
    property color tint: Theme.green
    property real fontSize: Theme.footnote
    property string accessibleName: text

    readonly property color contentColor: prominent ? "white" : (bordered ? tint : Theme.primaryText)

    implicitWidth: Math.max(28, content.implicitWidth + (symbol !== "" && text === "" ? 16 : 20))
    implicitHeight: 26

    Accessible.name: accessibleName

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: button.prominent ? button.tint
                                : button.bordered
                                  ? Qt.rgba(button.tint.r, button.tint.g, button.tint.b, 0.14)
                                  : Qt.rgba(Theme.ink.r, Theme.ink.g, Theme.ink.b, 0.08)
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.symbol !== ""
            symbol: button.symbol
            size: 13
            weight: Font.DemiBold
            color: button.contentColor
            Accessible.ignored: true
        }
        UiText {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.text !== ""
            text: button.text
            color: button.contentColor
            font.pixelSize: button.fontSize
            font.weight: button.prominent ? Font.DemiBold : Font.Medium
            Accessible.ignored: true
        }
    }
}
