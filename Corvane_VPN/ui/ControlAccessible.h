#pragma once

namespace corvane::ControlAccessible {

// Gives the screens' controls (Qt Quick Controls and text fields) Qt Quick's accessible
// interface with what Qt 6.4 leaves out:
// - a disabled control reports itself disabled (and not focusable);
// - a control's role and name are the ones its QML declares in `accessibleRole` and
//   `accessibleName`, when it has those properties (when accessibility starts, Qt Quick Controls
//   put back their built-in role over `Accessible.role`, and a text field its text over
//   `Accessible.name`);
// - a combo box is heard with its current choice: its name is the declared name followed by the
//   text it shows ("Language, 日本語"), and that text is its value, announced when it changes (Qt
//   lets a declared name hide the choice, and the platform bridge reads no value text);
// - a text field that holds a secret (echo mode not Normal, or `Accessible.passwordEdit: true`)
//   hands out what it shows, a dot per hidden character, as its text and value, never the text.
// Once per process, before any screen is shown; later calls do nothing.
void install();

}  // namespace corvane::ControlAccessible
