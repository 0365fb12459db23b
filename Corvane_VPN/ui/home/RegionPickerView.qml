pragma ComponentBehavior: Bound

import QtQuick
import Corvane 1.0
import Corvane.Controls

// The region picker: the speed test, the plan card or access message, "Auto Best" and every
// listed route by country. Pushed on the Home tab's stack by the home screen; its view model is
// made with the page and goes with it. Going back, or a choice that reconnects, tells the home
// screen's model, which pops the page.
PopoverPage {
    id: page
    objectName: "regionPickerPage"
    // The home screen's model: its flag keeps the picker pushed.
    property var homeModel
    readonly property var model: HomeScreens.createRegionPicker(page)

    handlesBack: true
    onBackRequested: page.homeModel.showRegionPicker = false
    Connections {
        target: page.model
        function onDismissRequested() { page.homeModel.showRegionPicker = false }
    }

    Flickable {
        id: picker
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 12
        boundsBehavior: Flickable.StopAtBounds

        readonly property color orange: "#FF9500"

        Column {
            id: column
            width: Math.min(picker.width, 760)
            x: (picker.width - width) / 2

            // Speed test.
            Item {
                width: parent.width
                height: 40
                PlainButton {
                    id: speedTestButton
                    objectName: "speedTestButton"
                    text: qsTr("Speed Test")
                    enabled: page.model.isSpeedTestEnabled
                    onClicked: page.model.speedTestTapped()
                    x: 10
                    y: 4
                    width: parent.width - 20
                    height: parent.height - 8
                    focusRadius: 10
                    Accessible.description: countdown.visible ? countdown.text : ""
                    Rectangle {
                        anchors.fill: parent
                        radius: 8
                        color: Theme.surface
                    }
                    Row {
                        anchors.fill: parent
                        anchors.leftMargin: 10
                        anchors.rightMargin: 10
                        spacing: 8
                        Icon {
                            id: stopwatch
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "stopwatch"
                            size: 14
                            weight: Font.Medium
                            color: picker.orange
                        }
                        UiText {
                            id: speedTestTitle
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Speed Test")
                            textFormat: Text.PlainText
                            color: Theme.primaryText
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                        }
                        Item {
                            width: parent.width - stopwatch.width - speedTestTitle.width
                                   - trailing.width - 24
                            height: 1
                        }
                        Item {
                            id: trailing
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(countdown.implicitWidth, 16)
                            height: 16
                            BusyDots {
                                objectName: "speedTestProgress"
                                anchors.centerIn: parent
                                visible: page.model.isTestingLatency
                            }
                            UiText {
                                id: countdown
                                objectName: "speedTestCountdown"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                visible: !page.model.isTestingLatency && text !== ""
                                text: page.model.speedTestCountdown
                                textFormat: Text.PlainText
                                color: Theme.secondaryText
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }

            // The used-up plan card, or the access message.
            Item {
                width: parent.width
                visible: page.model.showDataExhaustedCard
                height: visible ? card.implicitHeight + 14 : 0
                DataExhaustedUpgradeCard {
                    id: card
                    objectName: "dataExhaustedCard"
                    x: 16
                    y: 6
                    width: parent.width - 32
                    onUpgradeTapped: page.model.upgradeChosen()
                }
            }
            Rectangle {
                objectName: "accessMessage"
                width: parent.width
                visible: !page.model.showDataExhaustedCard
                         && page.model.accessMessage !== ""
                height: visible ? accessText.implicitHeight + 16 : 0
                color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, Theme.surface.a * 0.72)
                UiText {
                    id: accessText
                    anchors.centerIn: parent
                    width: parent.width - 20
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: page.model.accessMessage
                    textFormat: Text.PlainText
                    color: Theme.secondaryText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.subheadline
                    font.weight: Font.DemiBold
                }
            }

            // Auto Best.
            PlainButton {
                id: autoRow
                objectName: "autoRow"
                text: qsTr("Auto Best")
                enabled: page.model.isAutoEnabled
                onClicked: page.model.autoTapped()
                accessibleRole: Accessible.ListItem
                Accessible.selectable: true
                Accessible.selected: page.model.isAutoSelected
                Accessible.description: autoLatency.text
                width: parent.width
                height: 36
                SelectedRowBackground {
                    anchors.fill: parent
                    visible: page.model.isAutoSelected
                }
                Row {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 7
                    Icon {
                        id: bolt
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        symbol: "bolt.fill"
                        size: 14
                        weight: Font.DemiBold
                        color: picker.orange
                    }
                    UiText {
                        id: autoTitle
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Auto Best")
                        textFormat: Text.PlainText
                        color: Theme.primaryText
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    Item {
                        width: parent.width - bolt.width - autoTitle.width - autoLatency.width
                               - (autoCheck.visible ? autoCheck.width : 0) - 28
                        height: 1
                    }
                    UiText {
                        id: autoLatency
                        objectName: "autoLatency"
                        anchors.verticalCenter: parent.verticalCenter
                        text: (qsTr("Not tested"), page.model.autoLatencyText)
                        textFormat: Text.PlainText
                        color: page.model.autoLatencyColor.valid ? page.model.autoLatencyColor
                                                                        : Theme.secondaryText
                        font.family: Theme.fontFamily
                        font.pixelSize: 11
                        font.weight: Font.Medium
                    }
                    Icon {
                        id: autoCheck
                        objectName: "autoCheck"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: page.model.isAutoSelected
                        symbol: "checkmark.circle.fill"
                        color: Theme.green
                    }
                }
            }
            UiText {
                x: 10
                width: parent.width - 20
                topPadding: 4
                bottomPadding: 6
                text: qsTr("If you cannot connect normally, try the Auto route.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: Theme.secondaryText
                font.family: Theme.fontFamily
                font.pixelSize: 9
            }

            // Country sections.
            Repeater {
                model: (qsTr("Timeout"), page.model.sections)
                Column {
                    id: section
                    required property var modelData
                    width: column.width
                    UiText {
                        x: 10
                        topPadding: 10
                        bottomPadding: 4
                        text: section.modelData.title
                        textFormat: Text.PlainText
                        color: Qt.rgba(Theme.primaryText.r, Theme.primaryText.g, Theme.primaryText.b, 0.82)
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        font.weight: Font.Bold
                    }
                    Repeater {
                        model: section.modelData.rows
                        // The row's divider lies outside its button, so that a dimmed row dims
                        // its content and not the list's lines.
                        Item {
                            id: routeCell
                            required property var modelData
                            width: section.width
                            height: 36
                            PlainButton {
                                id: routeRow
                                readonly property var modelData: routeCell.modelData
                                objectName: "routeRow_" + modelData.id
                                // The plan tells the free and the pro row of one city apart.
                                text: modelData.displayName + ", " + modelData.tierText
                                enabled: modelData.isEnabled
                                onClicked: page.model.routeTapped(routeRow.modelData.id)
                                accessibleRole: Accessible.ListItem
                                Accessible.selectable: true
                                Accessible.selected: modelData.isSelected
                                Accessible.description: modelData.isLocked ? qsTr("Locked")
                                                                            : modelData.latencyText
                                anchors.fill: parent
                                SelectedRowBackground {
                                    anchors.fill: parent
                                    visible: routeRow.modelData.isSelected
                                }
                                Row {
                                    id: rowContent
                                    anchors.fill: parent
                                    anchors.leftMargin: 10
                                    anchors.rightMargin: 10
                                    spacing: 8
                                    UiText {
                                        id: flag
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 26
                                        horizontalAlignment: Text.AlignHCenter
                                        text: routeRow.modelData.flag
                                        textFormat: Text.PlainText
                                        font.pixelSize: 17
                                    }
                                    Row {
                                        id: nameRow
                                        anchors.verticalCenter: parent.verticalCenter
                                        spacing: 5
                                        UiText {
                                            id: routeName
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: Math.min(implicitWidth, rowContent.width - flag.width - pill.width
                                                            - trailingBox.width - (check.visible ? check.width : 0) - 45)
                                            text: routeRow.modelData.displayName
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            fontSizeMode: Text.HorizontalFit
                                            minimumPixelSize: 8
                                            color: routeRow.modelData.isLocked ? Theme.secondaryText : Theme.primaryText
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 11
                                            font.weight: Font.DemiBold
                                        }
                                        PlanPill {
                                            id: pill
                                            anchors.verticalCenter: parent.verticalCenter
                                            compact: true
                                            text: routeRow.modelData.tierText
                                            isPro: routeRow.modelData.isPro
                                        }
                                    }
                                    Item {
                                        width: rowContent.width - flag.width - nameRow.width - trailingBox.width
                                               - (check.visible ? check.width : 0) - 32
                                        height: 1
                                    }
                                    Item {
                                        id: trailingBox
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: routeRow.modelData.isLocked ? 48 : 58
                                        height: 16
                                        Icon {
                                            objectName: "routeLock_" + routeRow.modelData.id
                                            anchors.right: parent.right
                                            anchors.verticalCenter: parent.verticalCenter
                                            visible: routeRow.modelData.isLocked
                                            symbol: "lock.fill"
                                            size: 11
                                            color: Theme.secondaryText
                                        }
                                        UiText {
                                            objectName: "routeLatency_" + routeRow.modelData.id
                                            anchors.right: parent.right
                                            anchors.verticalCenter: parent.verticalCenter
                                            visible: !routeRow.modelData.isLocked
                                            text: routeRow.modelData.latencyText
                                            textFormat: Text.PlainText
                                            color: routeRow.modelData.latencyColor.valid
                                                   ? routeRow.modelData.latencyColor : Theme.secondaryText
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 10
                                            font.weight: Font.DemiBold
                                        }
                                    }
                                    Icon {
                                        id: check
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: routeRow.modelData.isSelected
                                        symbol: "checkmark.circle.fill"
                                        color: Theme.green
                                    }
                                }
                            }
                            Rectangle {
                                anchors.bottom: parent.bottom
                                x: 10
                                width: parent.width - 10
                                height: 1
                                color: Qt.rgba(Theme.divider.r, Theme.divider.g, Theme.divider.b, Theme.divider.a * 0.42)
                            }
                        }
                    }
                }
            }
        }
    }
}
