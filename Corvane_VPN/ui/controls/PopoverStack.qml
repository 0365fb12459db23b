import QtQuick
import QtQuick.Templates as T

// A navigation stack: one per tab and one for the settings screen. The root page is made with
// the stack (so each time its tab is selected, as the tab's content is loaded only while
// selected); a pushed page is made by pushPage() and destroyed when it is popped. A page's view
// model, created by a screen factory with the page as parent, therefore lives exactly as long as
// the page is on the stack. Pages change at once, without transitions; only the top page is
// visible.
//
//   PopoverStack {
//       id: stack
//       objectName: "meStack"
//       initialItem: Component { MeRootPage {} }           // a PopoverPage with showsBackBar: false
//   }
//   Component { id: forgotPage; ForgotPasswordPage {} }
//   ... stack.pushPage(forgotPage, { prefilledEmail: model.email })
//
// A PopoverPage's back button pops it (stack.popPage()); `stack.popToRoot()` returns to the root.
// A page reaches its stack as `T.StackView.view` (or PopoverPage.stack).
T.StackView {
    id: stack

    // Pushes a page made from `component` (a Component, or the address of a page's file) with
    // `properties` set; returns the page. The keyboard focus moves to the new page (Tab then
    // starts at its first control, Escape leaves it).
    function pushPage(component, properties) {
        const page = push(component, properties || {}, T.StackView.Immediate)
        if (page) page.forceActiveFocus()
        return page
    }
    // Pops the top page, if it is not the root; the focus returns to the page below.
    function popPage() {
        if (depth > 1) pop(T.StackView.Immediate)
        stack.focusCurrentPage()
    }
    // Pops every page above `item`, which becomes the top page.
    function popTo(item) {
        if (item && currentItem !== item) pop(item, T.StackView.Immediate)
    }
    function popToRoot() {
        if (depth > 1) pop(null, T.StackView.Immediate)
        stack.focusCurrentPage()
    }
    // Moves the keyboard focus to the top page when it was in the stack or is nowhere in view (a
    // popped page takes its focus with it); a control elsewhere keeps it.
    function focusCurrentPage() {
        const focused = stack.Window.activeFocusItem
        if (!currentItem || currentItem.activeFocus) return
        if (!focused || !focused.visible || stack.activeFocus || focused === stack.Window.contentItem)
            currentItem.forceActiveFocus()
    }

    pushEnter: null
    pushExit: null
    popEnter: null
    popExit: null
    replaceEnter: null
    replaceExit: null
}
