import QtQuick
import Corvane 1.0

// Presents an alert on the root view's alert host while `when` is true, and takes it back when
// `when` turns false or the binding (its screen) is destroyed. Each button is
// {title, name, role: "standard" | "cancel" | "destructive", action: function}; any button closes
// the alert, and the owner resets its flag in the actions (or in onAnswered).
//
//   AlertBinding {
//       when: model.showDeleteConfirmation
//       name: "deleteAlert"                 // tests find "deleteAlertTitle", "deleteAlertDelete"
//       title: qsTr("Delete account?")
//       message: qsTr("This cannot be undone.")
//       buttons: [
//           { title: qsTr("Cancel"), name: "Cancel", role: "cancel" },
//           { title: qsTr("Delete"), name: "Delete", role: "destructive", action: () => model.confirmDelete() }
//       ]
//       onAnswered: model.showDeleteConfirmation = false
//   }
QtObject {
    id: binding
    property bool when: false
    property string name
    property string title
    property string message
    property var buttons: []
    // Any button was chosen (after its action ran).
    signal answered(int index)

    property int ticket: 0

    function present() {
        const specs = []
        for (let i = 0; i < buttons.length; ++i) {
            const spec = buttons[i]
            const index = i
            specs.push({ title: spec.title, name: spec.name || "", role: spec.role || "standard",
                         action: function() {
                             binding.ticket = 0
                             if (spec.action) spec.action()
                             binding.answered(index)
                         } })
        }
        ticket = Alerts.show(name, title, message, specs, binding)
    }
    function withdraw() {
        if (ticket === 0) return
        Alerts.withdraw(ticket)
        ticket = 0
    }

    onWhenChanged: when ? present() : withdraw()
    Component.onCompleted: if (when) present()
    Component.onDestruction: withdraw()
}
