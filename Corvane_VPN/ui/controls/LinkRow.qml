import QtQuick
import Corvane 1.0

// A list row that opens a web page: a symbol, the title, an optional short detail and the
// external-page mark. The whole row, spaces included, takes the click (or Space / Return) and
// emits `activated` with its address; the screen opens it through its model. A screen reader
// finds a link named by the title with the detail as its description.
//   LinkRow {
//       objectName: "privacyRow"
//       width: parent.width
//       title: qsTr("Privacy Policy")
//       symbol: "lock"
//       url: row.url
//       onActivated: url => model.openLink(url)
//   }
PlainButton {
    id: row
    property string title
    property string detail
    property string symbol
    property url url
    signal activated(url url)

    text: title
    implicitHeight: 34
    onClicked: row.activated(row.url)

    accessibleRole: Accessible.Link
    Accessible.description: detail

    Icon {
        id: leading
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        symbol: row.symbol
        size: 13
        weight: Font.DemiBold
        color: Theme.green
    }
    UiText {
        id: titleText
        objectName: row.objectName + "Title"
        anchors.left: leading.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, trailing.x - x - 10 - (detailText.visible ? detailText.width : 0))
        elide: Text.ElideRight
        text: row.title
        font.pixelSize: 12
        Accessible.ignored: true
    }
    UiText {
        id: detailText
        objectName: row.objectName + "Detail"
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        visible: row.detail !== ""
        // One line: shrinks to 78 % of its size first, then is cut.
        width: Math.min(implicitWidth, row.width * 0.45)
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.round(10 * 0.78)
        font.pixelSize: 10
        font.weight: Font.Medium
        elide: Text.ElideRight
        maximumLineCount: 1
        text: row.detail
        color: Theme.secondaryText
        Accessible.ignored: true
    }
    Icon {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        symbol: "arrow.up.forward.square"
        size: 11
        weight: Font.DemiBold
        color: Theme.secondaryText
    }
}
