#!/usr/bin/python3
"""The program started in English, read over the accessibility bus (AT-SPI).

Finds the application named qal4410 and its window by its English caption, then reads
every object of the window as a screen reader would: each name, description and text
must be free of Chinese characters, and the controls a user works must be named in
English. It then presses Start, reads the running texts again, and presses Exit.

    english_reader.py

Prints one "ok:" or "FAILED:" line per check; exits 0 when every check passed.
"""
import sys

import accessible_reader as reader

reader.WINDOW_TITLE = "QAL4410 test and programming sample"


def chinese(text):
    """The Chinese characters in a text: CJK ideographs and full-width punctuation."""
    return [c for c in text if "\u3000" <= c <= "\u303f" or "\u4e00" <= c <= "\u9fff"
            or "\uff00" <= c <= "\uffef"]


def check_no_chinese(nodes, when):
    found = [f"{n.role} {n.name!r}: {t!r}" for n in nodes
             for t in (n.name, n.description, n.text()) if chinese(t)]
    reader.check(f"{when}: no text of the window is Chinese", not found, "; ".join(found[:10]))


def main():
    application = reader.wait_for(20, reader.find_application)
    if not reader.check("the program is on the accessibility bus", application is not None):
        return 1
    window = reader.wait_for(10, lambda: reader.window_of(application))
    if not reader.check("its window is named by its English caption", window is not None,
                        [child.name for child in application if child is not None]):
        return 1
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

    reader.press(nodes, "Exit")
    print(f"accessibility bus: {reader.passes} passed, {reader.failures} failed")
    return 0 if reader.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
