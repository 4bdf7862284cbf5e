#!/usr/bin/python3
"""The program started in English with its waveform window, read over the accessibility
bus (AT-SPI).

Finds the application named qal4410 and both its windows by their English captions,
then reads every object of each window as a screen reader would: each name, description
and text must be free of Chinese characters, and the controls a user works must be named
in English. It then presses Start, reads the running texts again, holds the waveform
window's picture with its cursors shown and reads its readings and table, and presses
Exit.

    english_reader.py

Prints one "ok:" or "FAILED:" line per check; exits 0 when every check passed.
"""
import sys

import pyatspi

import accessible_reader as reader

reader.WINDOW_TITLE = "QAL4410 test and programming sample"
SCOPE_TITLE = "QAL4410 waveforms"


def chinese(text):
    """The Chinese characters in a text: CJK ideographs and full-width punctuation."""
    return [c for c in text if "\u3000" <= c <= "\u303f" or "\u4e00" <= c <= "\u9fff"
            or "\uff00" <= c <= "\uffef"]


def check_no_chinese(nodes, when):
    found = [f"{n.role} {n.name!r}: {t!r}" for n in nodes
             for t in (n.name, n.description, n.text()) if chinese(t)]
    reader.check(f"{when}: no text of the window is Chinese", not found, "; ".join(found[:10]))


class ScopeNode:
    """One object of the waveform window: its role, name, description and text. Table
    cells and headers need not have a place on the screen, so none is asked."""

    def __init__(self, accessible):
        self.accessible = accessible
        self.role = accessible.getRoleName()
        self.name = accessible.name or ""
        self.description = accessible.description or ""

    def text(self):
        try:
            text = self.accessible.queryText()
        except NotImplementedError:
            return ""
        return text.getText(0, text.characterCount)


def read_scope(accessible):
    nodes = [ScopeNode(accessible)]
    for child in accessible:
        if child is not None:
            nodes += read_scope(child)
    return nodes


def scope_window(application):
    for child in application:
        if (child is not None and child.name == SCOPE_TITLE
                and child.getState().contains(pyatspi.STATE_SHOWING)):
            return child
    return None


def press_scope(nodes, role, name):
    control = next((n for n in nodes if n.role == role and n.name == name), None)
    if reader.check(f"the waveform window's {role} {name}", control is not None):
        control.accessible.queryAction().doAction(0)


def check_scope_at_start(scope):
    nodes = read_scope(scope)
    check_no_chinese(nodes, "waveform window at start")
    names = {(n.role, n.name) for n in nodes}
    for role, name in [("push button", "Stop"), ("push button", "Live"), ("push button", "Autoscale"),
                       ("check box", "Cursors"), ("push button", "Export"), ("check box", "Record"),
                       ("spin button", "Offset"), ("table", "Readings"), ("chart", "Waveforms"),
                       ("combo box", "Ch 1"), ("panel", "Trigger"), ("label", "Trigger status")]:
        reader.check(f"waveform window: {role} {name}", (role, name) in names)
    status = next((n for n in nodes if n.role == "label" and n.name == "Trigger status"), None)
    reader.check("waveform window: the trigger status reads Trigger off",
                 status is not None and status.description == "Trigger off",
                 status.description if status else None)
    toggles = [n for n in nodes if n.role in ("check box", "toggle button") and n.name.startswith("Ch ")]
    reader.check("waveform window: 32 channel toggles, Ch 1 to Ch 32", len(toggles) == 32, len(toggles))


def check_scope_held(scope):
    """Cursors on and the picture held: the cursor readings and the table, in English."""
    press_scope(read_scope(scope), "check box", "Cursors")
    press_scope(read_scope(scope), "push button", "Stop")
    held = reader.wait_for(5, lambda: any(n.role == "push button" and n.name == "Run"
                                          for n in read_scope(scope)))
    reader.check("the waveform window's Stop holds the picture and becomes Run", held)
    nodes = read_scope(scope)
    check_no_chinese(nodes, "waveform window held, cursors shown")
    names = [n.name for n in nodes]
    reader.check("the table reads the channels as Ch 1 to Ch 4",
                 all(f"Ch {k}" in names for k in range(1, 5)), names[:12])
    reader.check("the status line says the picture is held",
                 any(n.role == "label" and n.name.startswith("Stopped: picture held") for n in nodes))


def main():
    application = reader.wait_for(20, reader.find_application)
    if not reader.check("the program is on the accessibility bus", application is not None):
        return 1
    window = reader.wait_for(10, lambda: reader.window_of(application))
    if not reader.check("its window is named by its English caption", window is not None,
                        [child.name for child in application if child is not None]):
        return 1
    scope = reader.wait_for(10, lambda: scope_window(application))
    if not reader.check("the waveform window is named by its English caption", scope is not None,
                        [child.name for child in application if child is not None]):
        return 1
    check_scope_at_start(scope)
    nodes = reader.read_tree(window)
    check_no_chinese(nodes, "at start")
    names = {(n.role, n.name) for n in nodes}
    for role, name in [("push button", "Start"), ("push button", "Stop"), ("push button", "Exit"),
                       ("push button", "Increase"), ("push button", "Decrease"),
                       ("check box", "Update information"), ("spin button", "Bit number (1-16)"),
                       ("text", "Group (0 or 1)"), ("text", "Output byte (hex)"),
                       ("text", "Bit value (0 /1)"), ("text", "Bit number (1-16)"),
                       ("panel", "Digital inputs")]:
        reader.check(f"{role} {name}", (role, name) in names)
    card_line = reader.follower(nodes, "Card:")
    reader.check("after Card: comes the card line in English",
                 card_line is not None and card_line.text().startswith("ID: "),
                 card_line.text() if card_line else None)

    reader.press(nodes, "Start")
    counted = reader.wait_for(10, lambda: reader.LEADING_SPACE_NUMBER.match(
        reader.follower(reader.read_tree(window), "Blocks in:").text() or ""))
    reader.check("pressing Start over the bus starts the count", counted is not None)
    check_no_chinese(reader.read_tree(window), "acquiring")
    check_no_chinese(read_scope(scope), "waveform window acquiring")
    check_scope_held(scope)

    reader.press(nodes, "Exit")
    print(f"accessibility bus: {reader.passes} passed, {reader.failures} failed")
    return 0 if reader.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
