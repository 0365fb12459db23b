import QtQuick
import Corvane 1.0

// The wide action button of forms: bold white text on `tint` (green), at least 44 high, radius 8.
// While `busy` it shows a spinner beside `busyText` (the title when empty), and a screen reader
// hears that text; disabled, it is drawn dimmed and reported disabled (PlainButton). A busy button
// takes no click, so its caller keeps it disabled while busy (the forms' submit conditions do).
//   PrimaryButton {
//       objectName: "signInButton"
//       width: parent.width
//       text: qsTr("Sign In")
//       busy: model.isWorking
//       busyText: qsTr("Please wait")
//       enabled: model.canSubmit
//       onClicked: model.submit()
//   }
PlainButton {
    id: button
    property bool busy: false
    property string busyText
    property color tint: Theme.green
    property color textColor: "white"
    property real minimumHeight: 44
    property real fontSize: Theme.headline
    readonly property string shownText: busy && busyText !== "" ? busyText : text

    implicitWidth: label.implicitWidth + 32
    implicitHeight: Math.max(minimumHeight, label.implicitHeight + 16)
    focusRadius: 10

    Accessible.name: shownText

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: button.tint
    }
    Row {
        anchors.centerIn: parent
        spacing: 8
        BusyDots {
            objectName: button.objectName + "Spinner"
            anchors.verticalCenter: parent.verticalCenter
            visible: button.busy
            color: button.textColor
        }
        UiText {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, button.width - 32 - (button.busy ? 24 : 0))
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: button.shownText
            color: button.textColor
            font.pixelSize: button.fontSize
            font.weight: Font.Bold
            Accessible.ignored: true
        }
    }
}
