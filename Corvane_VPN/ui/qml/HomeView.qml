import QtQuick
import Corvane 1.0

// The Home tab. Stand-in until the home screen lands.
Item {
    Text {
        anchors.centerIn: parent
        text: qsTr("Home")
        textFormat: Text.PlainText
        font.pixelSize: Theme.title3
        font.weight: Font.DemiBold
        color: Theme.primaryText
    }
}
