import QtQuick
import QtQuick.Shapes
import Corvane 1.0
import Corvane.Controls

// The sheet that grows over the top of the Me column during a pull: a badge with an arrow (a
// spinner while refreshing), the status text and a small progress bar. Draws what its
// controller computes and takes no input: drags and clicks pass through to the column.
Item {
    id: header
    property var pull
    property real topInset: 0

    readonly property real sheetHeight: pull.headerSheetHeight + topInset
    readonly property color accent: pull.headerAccent

    enabled: false
    height: sheetHeight
    opacity: pull.headerVisible ? 1 : 0
    y: pull.headerVisible ? 0 : -sheetHeight

    Behavior on opacity { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
    Behavior on y { NumberAnimation { duration: 160; easing.type: Easing.OutQuad } }
    Behavior on height { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }

    // A faint copy below the sheet stands in for its soft shadow.
    Shape {
        anchors.fill: parent
        anchors.topMargin: 15
        opacity: 0.1
        ShapePath {
            fillColor: "black"
            strokeColor: "transparent"
            startX: 0; startY: 0
            PathLine { x: header.width; y: 0 }
            PathLine { x: header.width; y: header.height - 15 - header.pull.curveDepth(header.height) }
            PathQuad {
                x: 0; y: header.height - 15 - header.pull.curveDepth(header.height)
                controlX: header.width / 2
                controlY: header.pull.curveControlY(header.height) - 15
            }
            PathLine { x: 0; y: 0 }
        }
    }
    Shape {
        objectName: "pullHeaderSheet"
        anchors.fill: parent
        ShapePath {
            fillColor: Qt.rgba(0.78, 0.79, 0.82, 0.96)
            strokeColor: "transparent"
            startX: 0; startY: 0
            PathLine { x: header.width; y: 0 }
            PathLine { x: header.width; y: header.height - header.pull.curveDepth(header.height) }
            PathQuad {
                x: 0; y: header.height - header.pull.curveDepth(header.height)
                controlX: header.width / 2
                controlY: header.pull.curveControlY(header.height)
            }
            PathLine { x: 0; y: 0 }
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 19
        spacing: 10

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 42
            height: 42
            radius: 21
            color: Qt.rgba(1, 1, 1, 0.88)
            BusyDots {
                objectName: "pullHeaderSpinner"
                anchors.centerIn: parent
                visible: header.pull.isRefreshing
                scale: 0.82 * 1.3
                color: header.accent
            }
            Icon {
                objectName: "pullHeaderArrow"
                anchors.centerIn: parent
                visible: !header.pull.isRefreshing
                symbol: "arrow.down"
                size: 17
                weight: Font.Black
                color: header.accent
                rotation: header.pull.headerArrowRotation
                Behavior on rotation { NumberAnimation { duration: 240; easing.type: Easing.OutBack } }
            }
        }
        UiText {
            objectName: "pullHeaderText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: header.pull.headerStatusText
            color: header.accent
            font.pixelSize: Theme.footnote
            font.weight: Font.Bold
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Rectangle {
            objectName: "pullHeaderBar"
            anchors.horizontalCenter: parent.horizontalCenter
            width: header.pull.headerBarWidth
            height: 4
            radius: 2
            color: Qt.rgba(header.accent.r, header.accent.g, header.accent.b, 0.26)
        }
    }
}
