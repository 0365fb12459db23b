import QtQuick
import Corvane 1.0
import Corvane.Controls

// The Home tab: a navigation stack with the home screen at its root and the region picker pushed
// on it. The root view loads it each time the tab is selected, so Home always opens on its first
// page with a fresh view model.
PopoverStack {
    id: stack
    // Whether nothing covers the screen (no sheet); its animations run only then, and only while
    // the popover is shown.
    property bool popoverVisible: true

    // Without the Home factory (a test of other screens) the tab stays empty.
    readonly property bool hasFactory: {
        try {
            return typeof HomeScreens.createHome === "function"
        } catch (error) {
            return false
        }
    }

    initialItem: hasFactory ? homeScreen : null

    Component {
        id: homeScreen
        HomeScreen { popoverVisible: stack.popoverVisible }
    }
}
