pragma ComponentBehavior: Bound

import QtQuick
import Corvane 1.0

// The box of the alert that AlertHost shows: the title, the message and a row of buttons, all of
// `Alerts` (AlertCenter). AlertHost makes it while an alert shows, so that its texts, each laid
// out in a font of its own, are not made at start-up for alerts that most launches never show.
Item {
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
                objectName: Alerts.name + "Title"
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
                objectName: Alerts.name + "Message"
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
                id: buttonRow
                width: parent.width
                // Every title of the row is drawn at one size: the largest, from the
                // headline size down to 70 % of it, at which each title fits its button at
                // its own weight. Below that the longest titles are cut.
                readonly property real labelRoom: width / Math.max(1, buttons.count) - 12
                readonly property int fullSize: Theme.headline
                readonly property int minimumSize: Math.round(Theme.headline * 0.7)
                readonly property int estimatedSize: {
                    const widest = widestTitle(fullRegular, fullStrong)
                    if (widest <= labelRoom) return fullSize
                    return Math.max(minimumSize, Math.floor(fullSize * labelRoom / widest))
                }
                // Advances do not scale exactly with the size: the estimate is checked at
                // its own size and lowered once more when it is a hair too wide.
                readonly property int labelPixelSize:
                    estimatedSize > minimumSize
                    && widestTitle(estimatedRegular, estimatedStrong) > labelRoom
                    ? estimatedSize - 1 : estimatedSize

                function isRegular(button) {
                    return button.role === "cancel" && Alerts.buttons.length > 1
                }
                function widestTitle(regular, strong) {
                    let widest = 0
                    for (const button of Alerts.buttons) {
                        const metrics = isRegular(button) ? regular : strong
                        // Reading the font ties the calling binding to it; the measuring
                        // method alone would not.
                        if (metrics.font.pixelSize <= 0) continue
                        widest = Math.max(widest, metrics.advanceWidth(button.title))
                    }
                    return widest
                }

                FontMetrics {
                    id: fullRegular
                    font.family: Theme.fontFamily
                    font.pixelSize: buttonRow.fullSize
                    font.weight: Font.Normal
                }
                FontMetrics {
                    id: fullStrong
                    font.family: Theme.fontFamily
                    font.pixelSize: buttonRow.fullSize
                    font.weight: Font.DemiBold
                }
                FontMetrics {
                    id: estimatedRegular
                    font.family: Theme.fontFamily
                    font.pixelSize: buttonRow.estimatedSize
                    font.weight: Font.Normal
                }
                FontMetrics {
                    id: estimatedStrong
                    font.family: Theme.fontFamily
                    font.pixelSize: buttonRow.estimatedSize
                    font.weight: Font.DemiBold
                }
                Repeater {
                    id: buttons
                    model: Alerts.buttons
                    delegate: PlainButton {
                        id: button
                        required property var modelData
                        required property int index
                        objectName: Alerts.name + modelData.name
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
                            objectName: button.objectName + "Label"
                            anchors.centerIn: parent
                            width: buttonRow.labelRoom
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            text: button.modelData.title
                            font.pixelSize: buttonRow.labelPixelSize
                            font.weight: buttonRow.isRegular(button.modelData) ? Font.Normal
                                                                               : Font.DemiBold
                            color: button.modelData.role === "destructive" ? Theme.red : Theme.green
                            Accessible.ignored: true
                        }
                    }
                }
            }
        }
    }
}
