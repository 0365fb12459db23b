import QtQuick
import QtQuick.Templates as T
import Corvane 1.0

// A modal sheet over the whole popover, tab bar and settings button included. Its content is
// made from `content` each time the sheet opens and destroyed when it closes, so it keeps nothing
// (scroll position, typed text, view model) between presentations. Declare it in the screen that
// presents it; it draws at the popover's root whatever its place in the tree.
//
//   PopoverSheet {
//       id: ticketSheet
//       closable: true                  // Escape and a PopoverPage's back button close it
//       content: Component { SupportTicketPage {} }
//   }
//   ... ticketSheet.present()
//
// Bound to a model's flag instead: `presented: model.showTicketForm` together with
// `onDismissed: model.showTicketForm = false` (dismissed() follows every closing the sheet does
// by itself: Escape or a page's back button).
// A sheet that is not closable (the consent sheet) closes only when its owner says so; Escape
// does nothing.
T.Popup {
    id: sheet
    property Component content
    property bool closable: true
    // Open while true; present() and dismiss() also set it.
    property bool presented: false
    // The page made for the current presentation; null while closed.
    readonly property Item page: loader.item as Item
    signal dismissed()

    function present() { presented = true }
    // Closes the sheet as the user asked it to (back button, Escape).
    function dismiss() {
        if (!presented) return
        presented = false
        dismissed()
    }

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    z: 100
    padding: 0
    modal: true
    dim: false
    focus: true
    closePolicy: T.Popup.NoAutoClose
    visible: presented
    background: Rectangle { color: Theme.background }

    onVisibleChanged: Modality.openSheets += visible ? 1 : -1
    Component.onDestruction: if (visible) Modality.openSheets -= 1

    contentItem: Loader { // qmllint disable deferred-property-id
        id: loader
        // What a screen reader reaches while the sheet is up (see Modality).
        readonly property int modalLayer: 1
        focus: true
        active: sheet.visible
        sourceComponent: sheet.content
        onLoaded: {
            const page = loader.item as PopoverPage
            if (page) page.presentingSheet = sheet
            loader.item.focus = true
        }
        Keys.onEscapePressed: event => {
            event.accepted = true
            if (sheet.closable) sheet.dismiss()
        }
    }
}
