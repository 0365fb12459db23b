pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Templates as T
import Corvane 1.0

// Shows the alerts of the `Alerts` singleton (AlertCenter), one at a time, modally above the
// whole popover: tab bar, settings button and sheets included. Placed exactly once, in the root
// view. Screens never place one; they present alerts through `Alerts` (C++:
// AlertCenter::present) or with an AlertBinding bound to their model's flag. Escape answers with
// the cancel button, Return with the other one.
T.Popup {
    id: host
    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    z: 1000
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: T.Popup.NoAutoClose
    visible: Alerts.isPresenting
    background: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }

    contentItem: Item { // qmllint disable deferred-property-id
        id: frame
        objectName: Alerts.isPresenting ? Alerts.name : ""
        readonly property int modalLayer: 2
        focus: true
        Keys.onEscapePressed: Alerts.cancel()
        Keys.onReturnPressed: Alerts.confirm()
        Keys.onEnterPressed: Alerts.confirm()

        // Made while an alert shows, and gone with it: its texts are laid out in fonts of their
        // own, which a launch without an alert never needs.
        Loader {
            anchors.fill: parent
            active: Alerts.isPresenting
            sourceComponent: Item {
                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width - 48
                    height: box.implicitHeight
                    radius: 12
                    color: Theme.windowBackground
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: Alerts.title

                    Column {
                        id: box
                        width: parent.width
                        topPadding: 16

                        UiText {
                            objectName: frame.objectName + "Title"
                            width: parent.width - 32
                            anchors.horizontalCenter: parent.horizontalCenter
                            horizontalAlignment: Text.AlignHCenter
                            text: Alerts.title
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.headline
                            font.weight: Font.Bold
                            bottomPadding: Alerts.message === "" ? 14 : 0
                        }
                        UiText {
                            objectName: frame.objectName + "Message"
                            visible: Alerts.message !== ""
                            width: parent.width - 32
                            anchors.horizontalCenter: parent.horizontalCenter
                            topPadding: 6
                            bottomPadding: 14
                            horizontalAlignment: Text.AlignHCenter
                            text: Alerts.message
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.footnote
                        }
                        Rectangle {
                            width: parent.width
                            height: 1
                            color: Theme.divider
                        }
                        Row {
                            width: parent.width
                            Repeater {
                                id: buttons
                                model: Alerts.buttons
                                delegate: PlainButton {
                                    id: button
                                    required property var modelData
                                    required property int index
                                    objectName: frame.objectName + modelData.name
                                    width: parent.width / buttons.count
                                    height: 40
                                    text: modelData.title
                                    onClicked: Alerts.choose(button.index)
                                    Rectangle {
                                        visible: button.index > 0
                                        width: 1
                                        height: parent.height
                                        color: Theme.divider
                                    }
                                    UiText {
                                        anchors.centerIn: parent
                                        width: parent.width - 12
                                        horizontalAlignment: Text.AlignHCenter
                                        elide: Text.ElideRight
                                        // A long title beside another ("Change Password", "Passwort
                                        // ändern") shrinks before it is cut.
                                        fontSizeMode: Text.HorizontalFit
                                        minimumPixelSize: Math.round(Theme.headline * 0.7)
                                        text: button.modelData.title
                                        font.pixelSize: Theme.headline
                                        font.weight: button.modelData.role === "cancel"
                                                     && buttons.count > 1
                                                     ? Font.Normal : Font.DemiBold
                                        color: button.modelData.role === "destructive"
                                               ? Theme.red : Theme.green
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
