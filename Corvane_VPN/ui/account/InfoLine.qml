import QtQuick
import Corvane 1.0
import Corvane.Controls

// A figure of the account card: the title on the left, the value in semibold on the right. Both
// arrive ready to show.
Item {
    id: line
    property string title
    property string value

    implicitHeight: Math.max(titleText.implicitHeight, valueText.implicitHeight)

    UiText {
        id: titleText
        objectName: line.objectName + "Title"
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, line.width / 2)
        text: line.title
        color: Theme.secondaryText
        font.pixelSize: Theme.subheadline
        elide: Text.ElideRight
    }
    UiText {
        id: valueText
        objectName: line.objectName + "Value"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, line.width - titleText.width - 8)
        horizontalAlignment: Text.AlignRight
        text: line.value
        font.pixelSize: Theme.subheadline
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }
}
