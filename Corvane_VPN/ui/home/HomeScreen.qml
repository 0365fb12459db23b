import QtQuick
import Corvane 1.0
import Corvane.Controls

// The home screen: logo and name, the status title, the connect button, and the region row that
// opens the region picker. The root page of the Home tab's stack; its view model is made with the
// page and goes with it.
PopoverPage {
    id: home
    objectName: "homeScreen"
    showsBackBar: false
    // Whether nothing covers the screen (no sheet); its animations run only then, and only while
    // the popover is shown.
    property bool popoverVisible: true

    readonly property var model: HomeScreens.createHome(home)
    readonly property var geometry: model.geometryFor(width, height)
    // Pushed by address: the picker's file, and the types only it uses, are read at its first
    // showing rather than at start-up.
    readonly property url regionPickerUrl: "qrc:/qt/qml/Corvane/Home/RegionPickerView.qml"

    // The picker is pushed while the model asks for it, and popped when it no longer does.
    function followPicker() {
        if (!stack) return
        const pushed = stack.depth > 1
        if (model.showRegionPicker && !pushed) {
            stack.pushPage(regionPickerUrl, { homeModel: model })
        } else if (!model.showRegionPicker && pushed) {
            stack.popToRoot()
        }
    }
    Connections {
        target: home.model
        function onChanged() { home.followPicker() }
    }

    Item {
        id: content
        anchors.fill: parent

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
            UiText {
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
            status: home.model.status
            running: home.popoverVisible && home.visible
        }

        ConnectButton {
            objectName: "connectButton"
            x: home.geometry.width / 2 - width / 2
            y: home.geometry.buttonCenterY - height / 2
            diameter: home.geometry.diameter
            status: home.model.status
            isAnimating: home.model.isButtonPressed
            running: home.popoverVisible && home.visible
            onClicked: home.model.connectTapped()
        }

        PlainButton {
            id: regionRow
            objectName: "regionRow"
            width: home.geometry.regionRowWidth
            height: home.geometry.regionRowHeight
            x: home.geometry.width / 2 - width / 2
            y: home.geometry.regionRowCenterY - height / 2
            text: qsTr("Choose Region")
            focusRadius: 10
            onClicked: home.model.regionTapped()
            Accessible.description: regionSubtitle.text
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: Qt.rgba(Theme.surface.r, Theme.surface.g, Theme.surface.b,
                               Theme.surface.a * 0.76)
            }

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
                    UiText {
                        text: qsTr("Choose Region")
                        textFormat: Text.PlainText
                        color: Theme.primaryText
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                    }
                    UiText {
                        id: regionSubtitle
                        objectName: "regionSubtitle"
                        width: parent.width
                        text: (home.model.isManualSelection ? qsTr("Manual") : qsTr("Auto best"))
                              + " \u00B7 " + home.model.routeName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.secondaryText
                        font.family: Theme.fontFamily
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                }
                UiText {
                    id: latency
                    objectName: "regionLatency"
                    anchors.verticalCenter: parent.verticalCenter
                    text: (qsTr("Not tested"), home.model.latencyText)
                    textFormat: Text.PlainText
                    color: home.model.latencyColor.valid ? home.model.latencyColor : Theme.secondaryText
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
        }
    }

    AlertBinding {
        when: home.model.showDataExhaustedAlert
        name: "dataExhaustedAlert"
        title: qsTr("Upgrade your plan")
        buttons: [
            { title: qsTr("Exit"), name: "Exit", role: "cancel" },
            { title: qsTr("Upgrade"), name: "Upgrade", action: () => home.model.upgradeChosen() }
        ]
        onAnswered: home.model.showDataExhaustedAlert = false
    }
}
