#!/usr/bin/python3
"""The waveform window read over the accessibility bus (AT-SPI), as a screen reader reads it.

The program runs with --timebase 0.5, which opens the window at 500 ms a screen. Checks that the waveform window is a window of its own, named
by its caption, that every control in it has a name, and that what it shows is text with
units: presses the main window's 开始采集, then through the bus the scope's 光标, 统计 and
停止, and reads the cursor readings, the statistics and the table of readings. At the end it presses 退出.

    scope_reader.py

Prints one "ok:" or "FAILED:" line per check; exits 0 when every check passed.
"""
import re
import sys

import pyatspi

import accessible_reader as reader
from accessible_reader import check, wait_for


class Node:
    """One accessible object as read at one moment: its role and name. Table cells and
    headers need not have a place on the screen, so none is asked."""

    def __init__(self, accessible):
        self.accessible = accessible
        self.role = accessible.getRoleName()
        self.name = accessible.name or ""
        self.labelled_by = []
        for relation in accessible.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                self.labelled_by += [relation.getTarget(i).name for i in range(relation.getNTargets())]


def read_tree(accessible):
    nodes = [Node(accessible)]
    for child in accessible:
        if child is not None:
            nodes += read_tree(child)
    return nodes


def press(nodes, name):
    button = next(n for n in nodes if n.role in ("push button", "check box") and n.name == name)
    button.accessible.queryAction().doAction(0)

SCOPE_TITLE = "QAL4410波形显示"
CONTROL_ROLES = {"push button", "combo box", "spin button", "toggle button", "table", "chart",
                 "check box"}
# A number with its unit: "-150.0 ms", "2.500 V", "10.00 Hz", "0 V".
WITH_UNIT = re.compile(r"^-?\d+(\.\d+)? (n|µ|m|k|M)?(s|V|Hz)$")


def top_window(application, title):
    for child in application:
        if (child is not None and child.name == title
                and child.getState().contains(pyatspi.STATE_SHOWING)):
            return child
    return None


def cells(nodes):
    return [n for n in nodes if n.role == "table cell"]


def main():
    # A loaded machine may take long to bring up the bus and the program on it.
    application = wait_for(60, reader.find_application)
    if not check("the program is on the accessibility bus", application is not None):
        return 1
    scope = wait_for(10, lambda: top_window(application, SCOPE_TITLE))
    main_window = wait_for(10, lambda: top_window(application, reader.WINDOW_TITLE))
    if not check("the waveform window is a window of the application, named by its caption",
                 scope is not None) or main_window is None:
        return 1
    check("the waveform window is a frame, as a reader announces a window",
          scope.getRoleName() == "frame", scope.getRoleName())
    inside_main = [n for n in read_tree(main_window) if n.name == SCOPE_TITLE]
    check("it is not inside the main window's tree", not inside_main)

    nodes = read_tree(scope)
    unnamed = [f"{n.role}" for n in nodes if n.role in CONTROL_ROLES and not n.name]
    check("every control in it has a name", not unnamed, f"unnamed: {unnamed}")
    for role, name in [("push button", "停止"), ("push button", "实时"), ("push button", "自动缩放"),
                       ("check box", "光标"), ("spin button", "偏移"), ("table", "读数"),
                       ("chart", "波形")]:
        found = [n for n in nodes if n.role == role and n.name == name]
        check(f"{role} {name}", len(found) == 1, f"found {len(found)}")
    # A combo box is named by the item it shows, and labelled by its caption.
    for caption, shown in [("每屏:", "500 ms"), ("垂直刻度:", "通道1"), ("伏/格:", "1 V/格")]:
        found = [n for n in nodes if n.role == "combo box" and caption in n.labelled_by]
        check(f"a combo box labelled {caption} showing {shown}",
              len(found) == 1 and found[0].name == shown, [n.name for n in found])
    toggles = [n for n in nodes if n.name.startswith("通道") and n.role in ("check box", "toggle button")]
    check("32 channel toggles, named 通道1 to 通道32", len(toggles) == 32, len(toggles))

    press(read_tree(main_window), "开始采集")
    # Half a second a screen fills in half a second.
    wait_for(2, lambda: False)
    nodes = read_tree(scope)
    cursors = next((n for n in nodes if n.role == "check box" and n.name == "光标"), None)
    if check("a 光标 button", cursors is not None):
        cursors.accessible.queryAction().doAction(0)
    nodes = wait_for(5, lambda: (lambda t: t if any(n.name.startswith("Δt: ") for n in t) else None)(read_tree(scope)))
    nodes = nodes or read_tree(scope)
    readings = {n.name.split(": ")[0]: n.name for n in nodes if n.role == "label" and ": " in n.name}
    for key in ("A", "B", "Δt", "1/Δt"):
        text = readings.get(key, "")
        value = text.split(": ", 1)[1] if ": " in text else ""
        check(f"the cursor reading {key} is a number with its unit", WITH_UNIT.match(value), repr(text))

    check_statistics(scope)

    press(read_tree(scope), "停止")
    held = wait_for(5, lambda: any(n.role == "push button" and n.name == "运行" for n in read_tree(scope)))
    check("pressed over the bus, 停止 holds the picture and becomes 运行", held)
    nodes = read_tree(scope)
    table_cells = cells(nodes)
    names = [c.name for c in table_cells]
    check("the table reads the channels by name", all(f"通道{k}" in names for k in range(1, 5)), names[:12])
    values = [c.name for c in table_cells if c.name and not c.name.startswith("通道")
              and c.name not in ("光标A", "光标B", "平均值", "最小值", "最大值", "峰峰值", "有效值", "频率")]
    check("every reading in the table is a number with its unit, or —",
          values and all(WITH_UNIT.match(v) or v == "—" for v in values), values[:18])
    check("the table holds volts", any(v.endswith(" V") for v in values), values[:18])
    status = [n.name for n in nodes if n.role == "label" and n.name.startswith("已停止")]
    check("the status line says the display is stopped", status, status)

    check_spectrum(scope)

    print(f"scope over the accessibility bus: {reader.passes} passed, {reader.failures} failed")
    return 0 if reader.failures == 0 else 1


def statistics_rows(scope):
    """The statistics table's rows, each its cells' names, read through the table interface."""
    table = next((n for n in read_tree(scope) if n.role == "table" and n.name == "统计"), None)
    if table is None:
        return []
    cells = table.accessible.queryTable()
    return [[(cells.getAccessibleAt(row, column).name or "") for column in range(cells.nColumns)]
            for row in range(cells.nRows)]


def check_statistics(scope):
    """统计 switched on over the bus while the picture runs: every statistic reads as a
    number with its unit, or —, and the counts as whole numbers of frames; 重置 starts
    them again; 统计 off again hides them."""
    press(read_tree(scope), "统计")
    counted = wait_for(5, lambda: (lambda rows: rows if rows and all(r[6] not in ("", "0") for r in rows
                                                                     if r[1] == "平均值") else None)(
        statistics_rows(scope)))
    rows = counted or statistics_rows(scope)
    check("统计 counts the frames of every channel's mean", counted, rows[:3])
    figures = [value for row in rows for value in row[2:6]]
    check("every statistic is a number with its unit, or —",
          figures and all(WITH_UNIT.match(v) or v == "—" for v in figures), figures[:12])
    check("every count is a whole number of frames",
          rows and all(re.fullmatch(r"\d+", row[6]) for row in rows), [row[6] for row in rows][:12])
    check("the rows name their channel and measurement",
          rows and rows[0][0] == "通道1" and rows[0][1] == "平均值", rows[:1])
    press(read_tree(scope), "重置")
    press(read_tree(scope), "统计")
    gone = wait_for(5, lambda: not statistics_rows(scope))
    check("统计 off again hides the statistics", gone)


# A figure of the spectrum's table, read with its channel, its name and its unit, or with
# the sentence that says why there is none: "通道1 SNR 70.12 dB", "通道2 THD 无: no tone: ...".
FIGURE = re.compile(r"^通道\d+ (频率|幅值|偏移|SNR|SINAD|THD|SFDR|ENOB|噪声|串扰) "
                    r"(-?\d+(\.\d+)? (Hz|V|dB|dBc|位|LSB RMS)|无: .+)$")


def figure_cells(scope):
    """The cells of the spectrum's table of figures, once it holds some."""
    for node in read_tree(scope):
        if node.role == "table" and node.name == "指标":
            names = [n.name for n in read_tree(node.accessible) if n.role == "table cell"]
            figures = [name for name in names if " " in name]
            return figures or None
    return None


def check_spectrum(scope):
    """The spectrum beside the held picture, shown by its button over the bus: every
    control named, and every figure a number with its unit or a sentence."""
    press(read_tree(scope), "频谱")
    figures = wait_for(10, lambda: figure_cells(scope))
    nodes = read_tree(scope)
    unnamed = [f"{n.role}" for n in nodes if n.role in CONTROL_ROLES and not n.name]
    check("every control beside the spectrum has a name", not unnamed, f"unnamed: {unnamed}")
    for role, name in [("combo box", "blackman-harris"), ("combo box", "dBFS"), ("spin button", "平均次数"),
                       ("chart", "频谱"), ("table", "指标")]:
        found = [n for n in nodes if n.role == role and n.name == name]
        check(f"the spectrum's {role} {name}", len(found) == 1, f"found {len(found)}")
    check("the spectrum's table of figures is read", figures, figures)
    figures = figures or []
    check("every figure reads as a number with its unit, or says why there is none",
          figures and all(FIGURE.match(f) for f in figures), [f for f in figures if not FIGURE.match(f)][:6])
    # Half a second of the card's slow waves holds no tone: each channel's offset and noise.
    for channel in range(1, 5):
        check(f"channel {channel}'s offset reads in volts",
              any(re.match(rf"^通道{channel} 偏移 -?\d+\.\d{{4}} V$", f) for f in figures), figures[:12])


def run():
    """main(), and 退出 pressed whatever it found, so the program always ends."""
    try:
        return main()
    finally:
        application = reader.find_application()
        window = application and top_window(application, reader.WINDOW_TITLE)
        if window:
            try:
                press(read_tree(window), "退出")
            except (StopIteration, RuntimeError):
                pass


if __name__ == "__main__":
    sys.exit(run())
