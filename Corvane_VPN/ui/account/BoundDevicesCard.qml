import QtQuick
import Corvane 1.0
import Corvane.Controls

// The devices bound to the account, one row each, with Unbind for every device but this one.
// Signed out it shows only its header. The model is made with the card and loads the list.
Rectangle {
    id: card
    readonly property var model: AccountScreens.createBoundDevices(card)

    implicitHeight: column.implicitHeight + 20
    radius: 8
    color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, Theme.surface.a * 0.76)

    Column {
        id: column
        x: 10
        y: 10
        width: card.width - 20
        spacing: 10

        Column {
            width: parent.width
            spacing: 4
            UiText {
                text: qsTr("Devices")
                font.pixelSize: 14
                font.weight: Font.Bold
            }
            UiText {
                objectName: "devicesSubtitle"
                width: parent.width
                text: card.model.subtitle
                color: Theme.secondaryText
                font.pixelSize: 10
                wrapMode: Text.Wrap
            }
        }
        Item {
            visible: card.model.showsSpinner
            width: parent.width
            height: 20
            BusyDots {
                objectName: "devicesSpinner"
                anchors.centerIn: parent
                color: Theme.green
            }
        }
        UiText {
            objectName: "devicesEmpty"
            visible: card.model.showsEmptyText
            width: parent.width
            text: qsTr("No bound devices found.")
            color: Theme.secondaryText
            font.pixelSize: Theme.subheadline
            wrapMode: Text.Wrap
        }
        Column {
            objectName: "devicesList"
            visible: card.model.isSignedIn && card.model.count > 0
            width: parent.width
            spacing: 7
            Repeater {
                model: card.model
                delegate: BoundDeviceRow {
                    objectName: "deviceRow_" + deviceID
                    width: parent ? parent.width : 0
                    onUnbindChosen: (id) => card.model.unbind(id)
                }
            }
        }
        UiText {
            objectName: "devicesError"
            visible: text !== ""
            width: parent.width
            text: card.model.errorText
            color: Theme.red
            font.pixelSize: Theme.footnote
            font.weight: Font.Medium
            wrapMode: Text.Wrap
        }
    }
}
