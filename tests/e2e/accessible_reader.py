#!/usr/bin/python3
"""The running program read over the accessibility bus (AT-SPI), as a screen reader reads it.

Finds the application named qal4410, then checks what an assistive tool is told: the
window's name, every control's role and name, which caption labels each text box, and
the text that follows each caption on its row. It then works the window as a tool can,
through the bus alone: presses 开始采集, sets the up-down's value and presses its 增加
arrow, and reads the texts again; at the end it presses 退出.

    accessible_reader.py

Prints one "ok:" or "FAILED:" line per check; exits 0 when every check passed.
"""
import re
import sys
import time

import pyatspi

WINDOW_TITLE = "QAL4410测试及编程源程序"
failures = 0
passes = 0


def check(what, condition, detail=""):
    global failures, passes
    if condition:
        passes += 1
        print(f"ok: {what}")
    else:
        failures += 1
        print(f"FAILED: {what}" + (f" ({detail})" if detail else ""))
    return condition


def wait_for(seconds, probe):
    """Polls probe() every 0.1 s until it gives something true; returns that or None."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
    return None


class Node:
    """One accessible object as read at one moment."""

    def __init__(self, accessible):
        self.accessible = accessible
        self.role = accessible.getRoleName()
        self.name = accessible.name or ""
        self.description = accessible.description or ""
        extents = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.left, self.top = extents.x, extents.y
        self.right, self.bottom = extents.x + extents.width, extents.y + extents.height
        self.labelled_by = []
        for relation in accessible.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                self.labelled_by += [relation.getTarget(i).name for i in range(relation.getNTargets())]

    def text(self):
        """What a reader speaks for the object: a box's text, a label's caption."""
        if self.role == "text":
            text = self.accessible.queryText()
            return text.getText(0, text.characterCount)
        return self.name


def read_tree(accessible):
    nodes = [Node(accessible)]
    for child in accessible:
        if child is not None:
            nodes += read_tree(child)
    return nodes


def find_application():
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.name == "qal4410":
            return application
    return None


def window_of(application):
    """The window once it is on screen: named by its caption and showing."""
    for child in application:
        if (child is not None and child.name == WINDOW_TITLE
                and child.getState().contains(pyatspi.STATE_SHOWING)):
            return child
    return None


def follower(nodes, caption):
    """The label or box nearest to the right of a caption whose rows overlap: what a
    reader going along the row speaks after the caption. A caption that fits its text
    may reach a few pixels into what follows it, so "to the right" starts at its middle."""
    label = next((n for n in nodes if n.role == "label" and n.name == caption), None)
    if label is None:
        return None
    middle = (label.left + label.right) / 2
    after = [n for n in nodes
             if n.role in ("label", "text") and n is not label and n.left > middle
             and n.top < label.bottom and label.top < n.bottom]
    return min(after, key=lambda n: n.left, default=None)


def press(nodes, name):
    button = next(n for n in nodes if n.role == "push button" and n.name == name)
    action = button.accessible.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


# Control roles whose objects a reader stops at; the scroll bars and viewport fillers
# inside the information box are the toolkit's own parts of it.
CONTROL_ROLES = {"label", "text", "push button", "check box", "spin button", "panel"}

# The text boxes: each name, the caption that labels it, and its text at start.
BOXES = [
    ("通道组（0 或1）", "通道组（0 或1）：", "0"),
    ("开关量输出值(hex)", "开关量输出值(hex)：", "00"),
    ("开关量输出值(0 /1)", "开关量输出值(0 /1)：", "0"),
    ("通道组数(1-16)", "通道组数(1-16)：", "1"),
    ("信息显示(平均值)", "信息显示(平均值):", "Info"),
]

# Captions and the text that follows each on its row, right after start-up.
FOLLOWERS_AT_START = {
    "通道1:": "0.000", "通道2:": "0.000", "通道3:": "0.000", "通道4:": "0.000",
    "接收数据块数:": "Label2", "缓冲区指针:": "Label3", "开关量输入:": "00",
    "位:": "Bit", "开关量输入0：": "DI0", "开关量输入1：": "DI1",
    "通道组（0 或1）：": "0", "开关量输出值(hex)：": "00",
    "开关量输出值(0 /1)：": "0", "通道组数(1-16)：": "1",
}

VOLTAGE = re.compile(r"^-?\d*\.\d{3}$")
LEADING_SPACE_NUMBER = re.compile(r"^ \d+$")


def main():
    application = wait_for(20, find_application)
    if not check("the program is on the accessibility bus", application is not None):
        return 1
    window = wait_for(10, lambda: window_of(application))
    if not check("its window is named by its caption", window is not None):
        return 1
    check("the window is a frame, as a reader announces a window",
          window.getRoleName() == "frame", window.getRoleName())
    nodes = read_tree(window)
    by_name = {}
    for node in nodes:
        by_name.setdefault((node.role, node.name), []).append(node)

    unnamed = [n.role for n in nodes if n.role in CONTROL_ROLES and not n.name]
    check("every control has a name", not unnamed, f"unnamed: {unnamed}")

    for name, caption, start_text in BOXES:
        boxes = by_name.get(("text", name), [])
        if check(f"one text box is named {name}", len(boxes) == 1, f"found {len(boxes)}"):
            check(f"  labelled by {caption}", caption in boxes[0].labelled_by, boxes[0].labelled_by)
            check(f"  holding {start_text!r}", boxes[0].text() == start_text, repr(boxes[0].text()))
    boxes = [n for n in nodes if n.role == "text"]
    check("no two text boxes share a name", len({n.name for n in boxes}) == len(boxes),
          [n.name for n in boxes])
    value_box = by_name.get(("text", "开关量输出值(0 /1)"), [None])[0]
    check("the bit-value box says a double-click changes it",
          value_box is not None and value_box.description == "双击改变")

    for role, name, count in [("push button", "开始采集", 1), ("push button", "停止采集", 1),
                              ("push button", "退出", 1), ("push button", "输出", 2),
                              ("push button", "增加", 1), ("push button", "减少", 1),
                              ("check box", "Information显示更新", 1),
                              ("spin button", "通道组数(1-16)", 1),
                              ("panel", "开关量输入", 1),
                              ("panel", "开关量输出--按字节输出模式", 1),
                              ("panel", "开关量输出--按位输出模式", 1)]:
        found = len(by_name.get((role, name), []))
        check(f"{role} {name}", found == count, f"found {found}")

    for caption, expected in FOLLOWERS_AT_START.items():
        after = follower(nodes, caption)
        shown = after.text() if after else None
        check(f"after {caption} comes {expected!r}", shown == expected, repr(shown))
    card_line = follower(nodes, "板卡信息:")
    check("after 板卡信息: comes the card line",
          card_line is not None and card_line.text().startswith("卡名: "),
          card_line.text() if card_line else None)

    # Worked through the bus: the start, then the texts of a running acquisition.
    press(nodes, "开始采集")
    counted = wait_for(10, lambda: LEADING_SPACE_NUMBER.match(
        follower(read_tree(window), "接收数据块数:").text() or ""))
    check("pressing 开始采集 over the bus starts the count", counted is not None)
    nodes = read_tree(window)
    for caption in ("通道1:", "通道2:", "通道3:", "通道4:"):
        shown = follower(nodes, caption).text()
        check(f"after {caption} comes a voltage with '.' for its point", VOLTAGE.match(shown), repr(shown))
    shown = follower(nodes, "缓冲区指针:").text()
    check("after 缓冲区指针: comes the ring position", LEADING_SPACE_NUMBER.match(shown), repr(shown))
    info = by_name[("text", "信息显示(平均值)")][0]
    lines = wait_for(5, lambda: info.text().startswith("Sample Information:") and info.text().splitlines())
    check("the averages list has its heading and 32 lines", lines and len(lines) == 33,
          len(lines) if lines else None)
    check("every average line reads 'Ch n=XXXX   V: d.ddd'",
          lines and all(re.match(r"^Ch \d+=[0-9A-F]{4}   V: -?\d+\.\d{3}$", l) for l in lines[1:]))

    # The up-down as a spin button: its value set by the tool, then its upper arrow.
    spin = by_name[("spin button", "通道组数(1-16)")][0].accessible.queryValue()
    check("the spin button holds 1 in 1..16",
          (spin.currentValue, spin.minimumValue, spin.maximumValue) == (1, 1, 16))
    spin.currentValue = 5
    bit_box = by_name[("text", "通道组数(1-16)")][0]
    check("a value set on the spin button shows in its box",
          wait_for(5, lambda: bit_box.text() == " 5"), repr(bit_box.text()))
    press(nodes, "增加")
    check("pressing 增加 steps the box", wait_for(5, lambda: bit_box.text() == " 6"), repr(bit_box.text()))

    press(nodes, "退出")
    print(f"accessibility bus: {passes} passed, {failures} failed")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
