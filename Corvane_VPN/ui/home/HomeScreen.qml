import QtQuick
import Corvane 1.0
import Corvane.Controls

// The home screen itself: logo and name, the status title, the connect button, and the region row
// that opens the region picker. State and actions live in the HomeModel singleton.
Item {
    id: home
    // Whether nothing covers the screen (no sheet); its animations run only then, and only while
    // the popover is shown.
    property bool popoverVisible: true

    readonly property var geometry: HomeModel.geometryFor(width, height)

    Item {
        id: content
        anchors.fill: parent
        visible: !HomeModel.showRegionPicker

        Column {
            objectName: "homeHeader"
            x: home.geometry.width / 2 - width / 2
            y: 43 - height / 2
            spacing: 0
            AssetImage {
                anchors.horizontalCenter: parent.horizontalCenter
                name: Theme.logoAssetName
                width: 52
                height: 38
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Corvane VPN"
                textFormat: Text.PlainText
                color: Theme.primaryText
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }

        ConnectionStatusHeader {
            objectName: "statusHeader"
            x: home.geometry.width / 2 - width / 2
            y: home.geometry.statusTitleCenterY - height / 2
            width: implicitWidth
            height: implicitHeight
            status: HomeModel.status
            running: home.popoverVisible && content.visible
        }

        ConnectButton {
            objectName: "connectButton"
            x: home.geometry.width / 2 - width / 2
            y: home.geometry.buttonCenterY - height / 2
            diameter: home.geometry.diameter
            status: HomeModel.status
            isAnimating: HomeModel.isButtonPressed
            running: home.popoverVisible && content.visible
            onClicked: HomeModel.connectTapped()
        }

        Rectangle {
            id: regionRow
            objectName: "regionRow"
            width: home.geometry.regionRowWidth
            height: home.geometry.regionRowHeight
            x: home.geometry.width / 2 - width / 2
            y: home.geometry.regionRowCenterY - height / 2
            radius: 8
            color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b, Theme.surface.a * 0.76)

            Row {
                anchors.fill: parent
                anchors.leftMargin: 11
                anchors.rightMargin: 11
                spacing: 12
                Icon {
                    id: globe
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "globe"
                    size: Theme.headline
                    color: Theme.green
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - globe.width - latency.implicitWidth - chevron.width - 36
                    spacing: 3
                    Text {
                        text: qsTr("Choose Region")
                        textFormat: Text.PlainText
                        color: Theme.primaryText
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    Text {
                        objectName: "regionSubtitle"
                        width: parent.width
                        text: (HomeModel.isManualSelection ? qsTr("Manual") : qsTr("Auto best"))
                              + " \u00B7 " + HomeModel.routeName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.secondaryText
                        font.family: Theme.fontFamily
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                }
                Text {
                    id: latency
                    objectName: "regionLatency"
                    anchors.verticalCenter: parent.verticalCenter
                    text: (qsTr("Not tested"), HomeModel.latencyText)
                    textFormat: Text.PlainText
                    color: HomeModel.latencyColor.valid ? HomeModel.latencyColor : Theme.secondaryText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.caption
                    font.weight: Font.DemiBold
                }
                Icon {
                    id: chevron
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "chevron.right"
                    size: Theme.caption
                    weight: Font.Bold
                    color: Theme.secondaryText
                }
            }
            MouseArea {
                objectName: "regionRowArea"
                anchors.fill: parent
                onClicked: HomeModel.regionTapped()
            }
        }
    }

    Item {
        objectName: "regionPickerPage"
        anchors.fill: parent
        visible: HomeModel.showRegionPicker

        BackBar {
            id: backBar
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            onBack: HomeModel.showRegionPicker = false
        }
        Loader {
            anchors.top: backBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            active: HomeModel.showRegionPicker
            source: "RegionPickerView.qml"
        }
        Connections {
            target: RegionPickerModel
            function onDismissRequested() { HomeModel.showRegionPicker = false }
        }
    }

    // The "Upgrade your plan" alert.
    Rectangle {
        objectName: "dataExhaustedAlert"
        anchors.fill: parent
        visible: HomeModel.showDataExhaustedAlert
        color: Qt.rgba(0, 0, 0, 0.25)
        MouseArea { anchors.fill: parent }

        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 40, 240)
            height: alertColumn.implicitHeight + 24
            radius: 12
            color: Theme.windowBackground
            Column {
                id: alertColumn
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 12
                Text {
                    objectName: "alertTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: qsTr("Upgrade your plan")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Theme.primaryText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.headline
                    font.weight: Font.DemiBold
                }
                Row {
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 10
                    Repeater {
                        model: [{ name: "alertExitButton", title: qsTr("Exit"), upgrade: false },
                                { name: "alertUpgradeButton", title: qsTr("Upgrade"), upgrade: true }]
                        Rectangle {
                            objectName: modelData.name
                            width: 96
                            height: 30
                            radius: 8
                            color: modelData.upgrade ? Theme.green : Theme.surface
                            Text {
                                anchors.centerIn: parent
                                text: modelData.title
                                textFormat: Text.PlainText
                                color: modelData.upgrade ? "white" : Theme.primaryText
                                font.family: Theme.fontFamily
                                font.pixelSize: Theme.body
                                font.weight: Font.DemiBold
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: {
                                    if (modelData.upgrade) {
                                        HomeModel.upgradeChosen()
                                    } else {
                                        HomeModel.showDataExhaustedAlert = false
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
