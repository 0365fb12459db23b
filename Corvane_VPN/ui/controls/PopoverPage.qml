import QtQuick
import QtQuick.Templates as T

// A page of the popover: the 36 px back bar on top and the page's own content below it (its
// children are placed in `body`, under the bar). Use it for every pushed page of a PopoverStack,
// for the content of a PopoverSheet, and for a stack's root page (with showsBackBar: false).
//
//   PopoverPage {
//       id: page
//       objectName: "forgotPasswordPage"
//       // One model per visit: created with the page, destroyed with it.
//       readonly property var model: AccountScreens.createForgotPassword(page)
//       Flickable { anchors.fill: parent; ... }         // fills the area below the bar
//   }
//
// The back button calls `dismiss()`: a pushed page pops itself, a sheet's page closes its sheet.
// A page that leaves some other way sets `handlesBack` and answers `backRequested()` (the region
// picker clears the home screen's flag that keeps it pushed). Escape does what the back button
// does on a pushed page; in a sheet the sheet decides (a sheet that is not closable stays).
Item {
    id: page
    property bool showsBackBar: true
    // The back button emits backRequested() instead of leaving the page.
    property bool handlesBack: false
    // The sheet showing this page, set by PopoverSheet.
    property var presentingSheet: null
    readonly property var stack: T.StackView.view
    default property alias content: body.data
    readonly property alias body: body
    signal backRequested()

    Keys.onEscapePressed: event => {
        if (presentingSheet || !showsBackBar && !handlesBack) {
            event.accepted = false
        } else if (handlesBack) {
            backRequested()
        } else if (stack && stack.depth > 1 && T.StackView.index === stack.depth - 1) {
            dismiss()
        } else {
            event.accepted = false
        }
    }

    // Leaves the page: pops it from its stack together with every page it pushed, or closes the
    // sheet it is shown in. A page no longer on its stack stays where it is.
    function dismiss() {
        if (presentingSheet) {
            presentingSheet.dismiss()
        } else if (stack && T.StackView.index > 0 && stack.get(T.StackView.index) === page) {
            stack.popTo(stack.get(T.StackView.index - 1))
        }
    }

    // Made only on a page that shows it: a root page's hidden bar would still lay out its
    // button's symbol.
    Loader {
        id: bar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        active: page.showsBackBar
        sourceComponent: BackBar {}
        onLoaded: item.objectName = page.objectName !== "" ? page.objectName + "BackBar" : "backBar"
    }
    Connections {
        target: bar.item as BackBar
        function onBack() { page.handlesBack ? page.backRequested() : page.dismiss() }
    }
    Item {
        id: body
        anchors.top: page.showsBackBar ? bar.bottom : parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
