import QtQuick
import Corvane 1.0

// A button drawn as its text alone (links such as "Forgot your password?", "Cancel", "Done"):
// the label fills the button, placed by `horizontalAlignment`, and wraps when it is too long.
//   TextButton {
//       objectName: "forgotPasswordButton"
//       width: parent.width
//       horizontalAlignment: Text.AlignRight
//       text: qsTr("Forgot your password?")
//       fontSize: 10
//       onClicked: page.openRecovery()
//   }
PlainButton {
    id: button
    property color color: Theme.green
    property real fontSize: Theme.subheadline
    property int fontWeight: Font.DemiBold
    property int horizontalAlignment: Text.AlignHCenter
    readonly property alias label: label

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight

    UiText {
        id: label
        objectName: button.objectName + "Text"
        anchors.fill: parent
        horizontalAlignment: button.horizontalAlignment
        verticalAlignment: Text.AlignVCenter
        text: button.text
        color: button.color
        font.pixelSize: button.fontSize
        font.weight: button.fontWeight
        wrapMode: Text.Wrap
        Accessible.ignored: true
    }
}
