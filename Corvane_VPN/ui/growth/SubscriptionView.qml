import QtQuick
import Corvane 1.0
import Corvane.Controls

// The Subscription tab: its own navigation stack. The root view loads it each time the tab is
// selected and destroys it when another tab is, so its pages and their view models start afresh
// at each visit.
PopoverStack {
    id: stack
    initialItem: Component {
        PopoverPage {
            objectName: "subscriptionRootPage"
            showsBackBar: false
        }
    }
}
