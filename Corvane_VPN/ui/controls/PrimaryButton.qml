import QtQuick
import Corvane 1.0

// The wide action button of forms: bold white text on `tint` (green), at least 44 high, radius 8.
// While `busy` it shows a spinner beside `busyText` (the title when empty) and takes no click;
// disabled, it is drawn at 0.52 opacity. A screen reader presses it like a click.
//   PrimaryButton {
//       objectName: "signInButton"
//       width: parent.width
//       text: qsTr("Sign In")
//       busy: model.isWorking
//       busyText: qsTr("Please wait")
//       enabled: model.canSubmit
//       onClicked: model.submit()
//   }
Rectangle {
    id: button
    property string text
    property bool busy: false
    property string busyText
    property color tint: Theme.green
    property color textColor: "white"
    property real minimumHeight: 44
    property real fontSize: Theme.headline
    signal clicked()

    readonly property bool acceptsClick: enabled && !busy

    implicitWidth: label.implicitWidth + 32
    implicitHeight: Math.max(minimumHeight, label.implicitHeight + 16)
    radius: 8
    color: tint
    opacity: enabled ? 1.0 : 0.52

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (acceptsClick) button.clicked()
    Accessible.ignored: Modality.hides(button)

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
            text: button.busy && button.busyText !== "" ? button.busyText : button.text
            color: button.textColor
            font.pixelSize: button.fontSize
            font.weight: Font.Bold
            Accessible.ignored: true
        }
    }
    MouseArea {
        objectName: button.objectName + "Area"
        anchors.fill: parent
        enabled: button.acceptsClick
        onClicked: button.clicked()
    }
}
