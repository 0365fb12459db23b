import QtQuick
import Corvane 1.0

// The plan badge: a sparkles icon on the pro gradient or a leaf on a faint green, in a compact
// (rows) or a regular size. The text is shown unchanged.
Item {
    id: pill
    property string text
    property bool isPro: false
    property bool compact: false

    readonly property color contentColor: isPro ? "white" : Theme.green
    readonly property real shadowRadius: compact ? 5 : 8
    readonly property real shadowOffset: compact ? 2 : 4
    readonly property real shadowOpacity: isPro ? (compact ? 0.14 : 0.2) : 0

    implicitWidth: row.implicitWidth + (compact ? 12 : 24)
    implicitHeight: row.implicitHeight + (compact ? 6 : 14)
    width: implicitWidth
    height: implicitHeight

    // A soft shadow below the badge; invisible when not pro.
    Rectangle {
        objectName: pill.objectName + "Shadow"
        x: -pill.shadowRadius / 2
        y: pill.shadowOffset
        width: pill.width + pill.shadowRadius
        height: pill.height
        radius: background.radius + pill.shadowRadius / 2
        color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, pill.shadowOpacity)
        opacity: pill.shadowOpacity > 0 ? 0.7 : 0
    }
    Rectangle {
        id: background
        anchors.fill: parent
        radius: pill.compact ? 6 : 8
        gradient: pill.isPro ? proGradient : freeGradient
    }
    Gradient {
        id: proGradient
        orientation: Gradient.Horizontal
        GradientStop { position: 0.0; color: Qt.rgba(0.48, 0.22, 0.92, 1) }
        GradientStop { position: 0.5; color: Theme.ink }
        GradientStop { position: 1.0; color: Theme.green }
    }
    Gradient {
        id: freeGradient
        orientation: Gradient.Horizontal
        GradientStop { position: 0.0; color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.14) }
        GradientStop { position: 1.0; color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.07) }
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: pill.compact ? 4 : 7
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            symbol: pill.isPro ? "sparkles" : "leaf.fill"
            size: pill.compact ? 9 : Theme.caption
            weight: Font.Black
            color: pill.contentColor
        }
        UiText {
            objectName: pill.objectName + "Text"
            anchors.verticalCenter: parent.verticalCenter
            text: pill.text
            textFormat: Text.PlainText
            color: pill.contentColor
            font.family: Theme.fontFamily
            font.pixelSize: pill.compact ? 9 : Theme.subheadline
            font.weight: Font.Black
        }
    }
}
