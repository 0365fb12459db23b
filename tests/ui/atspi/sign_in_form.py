#!/usr/bin/python3
"""The sign-in form as a screen reader meets it: the real application on an X server (Xvfb),
read over the accessibility bus (AT-SPI) the way Orca reads it.

Run by `run-sign-in-form` inside a private session bus. Starts Xvfb, the accessibility bus and
the application, opens the form from the Me tab, types a password with X key events, and checks
that the password entry is named "Password", tells nobody what was typed, and that the sign-up
submit, drawn dimmed, reports itself disabled. Then opens the settings and checks that the
language picker is heard with the current language's own name, before and after choosing
Japanese in it. Exits 0 when every check holds."""

import os
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

TYPED = "Sup3r-Secret9"
# The interface getters this uses are deprecated in newer libatspi, not in Debian 12's.
warnings.simplefilter("ignore", DeprecationWarning)
STEP_TIMEOUT = 30.0

failures = []


def check(condition, message):
    print(("ok    " if condition else "FAIL  ") + message, flush=True)
    if not condition:
        failures.append(message)


# The application's accessible root, for the tree printed when a step times out.
shown_app = None


def dump(node, depth=0):
    for i in range(node.get_child_count() if depth < 40 else 0):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        showing = child.get_state_set().contains(Atspi.StateType.SHOWING)
        print("  " * depth + "%s \"%s\"%s" % (child.get_role_name(), child.get_name(),
                                             "" if showing else " (not showing)"))
        dump(child, depth + 1)


def launcher_is_up():
    """True once the accessibility bus launcher owns its name on the session bus."""
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = session.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "NameHasOwner",
                              GLib.Variant("(s)", ("org.a11y.Bus",)), GLib.VariantType("(b)"),
                              Gio.DBusCallFlags.NONE, -1, None)
    return reply.unpack()[0]


def wait_for(what, probe, timeout=STEP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.05)
    if shown_app is not None:
        dump(shown_app)
    raise SystemExit("timed out waiting for " + what)


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        display = pipe.readline().strip()
    if not display:
        raise SystemExit("Xvfb did not start")
    return server, ":" + display


def walk(node, depth=0):
    """Every accessible below `node`, depth first. Hidden pages are not in the tree; a control
    scrolled out of view is."""
    if node is None or depth > 60:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is None:
            continue
        yield child
        yield from walk(child, depth + 1)


def find(app, name, roles):
    """The last accessible named `name` in one of `roles`: the pages below the top of a stack
    stay in the tree, and the top page comes after them."""
    found = None
    for node in walk(app):
        if node.get_role() in roles and node.get_name() == name:
            found = node
    return found


def press(node):
    action = node.get_action_iface()
    for i in range(action.get_n_actions()):
        if action.get_action_name(i) in ("press", "Press", "click"):
            action.do_action(i)
            return
    action.do_action(0)


def every_text(node):
    texts = [node.get_name() or "", node.get_description() or ""]
    text = node.get_text_iface()
    if text is not None:
        texts.append(text.get_text(0, -1) or "")
    value = node.get_value_iface()
    if value is not None:
        texts.append(str(value.get_current_value()))
    for attribute in (node.get_attributes() or {}).values():
        texts.append(str(attribute))
    return texts


def find_role(app, role):
    """The last accessible in `role` (the top page comes after the pages below it)."""
    found = None
    for node in walk(app):
        if node.get_role() == role:
            found = node
    return found


def heard(node):
    """What a screen reader speaks for a control it lands on: its name and description, and the
    text it holds."""
    texts = [node.get_name() or "", node.get_description() or ""]
    text = node.get_text_iface()
    if text is not None:
        texts.append(text.get_text(0, -1) or "")
    return " / ".join(t for t in texts if t)


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def click(env, node):
    """A mouse click on the middle of `node`, on the X server; then a moment for the events."""
    extents = node.get_extents(Atspi.CoordType.SCREEN)
    x = extents.x + extents.width // 2
    y = extents.y + extents.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=env, check=True)
    time.sleep(0.3)


def enabled(node):
    states = node.get_state_set()
    return states.contains(Atspi.StateType.ENABLED) and states.contains(
        Atspi.StateType.SENSITIVE)


def main():
    app_path = sys.argv[1]
    xvfb, display = start_xvfb()
    processes = [xvfb]
    try:
        env = dict(os.environ, DISPLAY=display)
        processes.append(subprocess.Popen(
            ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env,
            stderr=subprocess.DEVNULL))
        wait_for("the accessibility bus launcher", launcher_is_up, 10)
        Atspi.init()
        desktop = Atspi.get_desktop(0)

        app_env = dict(env, QT_QPA_PLATFORM="xcb", QT_QUICK_BACKEND="software",
                       QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                       QT_QPA_PLATFORMTHEME="")
        application = subprocess.Popen([app_path], env=app_env)
        processes.append(application)

        def the_app():
            for i in range(desktop.get_child_count()):
                child = desktop.get_child_at_index(i)
                if child is not None and child.get_process_id() == application.pid:
                    return child
            return None

        global shown_app
        app = wait_for("the application on the accessibility bus", the_app)
        shown_app = app
        buttons = (Atspi.Role.PUSH_BUTTON, Atspi.Role.PAGE_TAB, Atspi.Role.LINK)

        # A first launch asks for consent first.
        first = wait_for("the consent sheet or the Me tab", lambda: find(
            app, "Agree and Continue", buttons) or find(app, "Me", buttons))
        if first.get_name() == "Agree and Continue":
            press(first)
        me_tab = wait_for("the Me tab", lambda: find(app, "Me", buttons))
        press(me_tab)
        press(wait_for("Log in", lambda: find(app, "Log in", buttons)))

        entry = wait_for("the password entry", lambda: find(
            app, "Password", (Atspi.Role.PASSWORD_TEXT, Atspi.Role.TEXT, Atspi.Role.ENTRY)))
        check(entry.get_role() == Atspi.Role.PASSWORD_TEXT,
              "the password entry has the password-text role (%s)" % entry.get_role_name())
        check(entry.get_name() == "Password", "the password entry is named \"Password\"")

        # Typed as a user types: a click into the field, then key events.
        click(env, entry)
        wait_for("the keyboard focus in the entry",
                 lambda: entry.get_state_set().contains(Atspi.StateType.FOCUSED), 10)
        subprocess.run(["xdotool", "type", "--delay", "30", TYPED], env=env, check=True)
        text = entry.get_text_iface()
        wait_for("the typed characters", lambda: text.get_character_count() == len(TYPED), 10)
        check(text.get_character_count() == len(TYPED),
              "the typed characters reached the entry (%d)" % text.get_character_count())
        leaked = [t for t in every_text(entry) if "Sup3r" in t]
        check(not leaked, "no text of the password entry holds the typed password")

        submit = find(app, "Log in", (Atspi.Role.PUSH_BUTTON,))
        check(submit is not None and enabled(submit), "the sign-in submit is enabled")

        # Sign-up mode: with an empty user ID the submit is drawn dimmed and disabled.
        press(wait_for("the mode switch", lambda: find(app, "Create your account here", buttons)))
        submit = wait_for("the sign-up submit",
                          lambda: find(app, "Sign up", (Atspi.Role.PUSH_BUTTON,)))
        check(not enabled(submit), "the disabled sign-up submit reports itself disabled")

        # The language picker of the settings, heard with the current language's own name.
        press(wait_for("the settings button", lambda: find(app, "Settings", buttons)))
        picker = wait_for("the language picker", lambda: find_role(app, Atspi.Role.COMBO_BOX))
        spoken = heard(picker)
        check(spoken.startswith("Language") and "English" in spoken,
              "the language picker is heard with its title and \"English\" (%s)" % spoken)
        # Chosen as a user chooses: a click opens the menu, a click on "日本語" picks it.
        click(env, picker)
        click(env, wait_for("the language menu's Japanese", lambda: next(
            (node for node in walk(app) if node.get_name() == "日本語" and showing(node)), None)))
        def picker_saying(words):
            node = find_role(app, Atspi.Role.COMBO_BOX)
            return node if node is not None and words in heard(node) else None

        spoken = heard(wait_for("the picker in Japanese", lambda: picker_saying("日本語")))
        check(spoken.startswith("言語") and "日本語" in spoken,
              "after choosing Japanese the picker is heard as \"言語\" with \"日本語\" (%s)"
              % spoken)
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
