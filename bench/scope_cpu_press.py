#!/usr/bin/python3
"""Brings the running program to the state bench/scope_cpu.sh measures, over the
accessibility bus: presses the main window's 开始采集 and, with `scope`, shows every
channel in the waveform window by its toggles 通道1 to 通道32.

    scope_cpu_press.py plain|scope

Exits 0 once every press was made.
"""
import os
import sys

import pyatspi

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "tests", "e2e"))
import accessible_reader as reader  # noqa: E402
from accessible_reader import wait_for  # noqa: E402

SCOPE_TITLE = "QAL4410波形显示"


def top_window(application, title):
    for child in application:
        if child is not None and child.name == title and child.getState().contains(pyatspi.STATE_SHOWING):
            return child
    return None


def controls(accessible):
    found = [accessible]
    for child in accessible:
        if child is not None:
            found += controls(child)
    return found


def main():
    application = wait_for(20, reader.find_application)
    main_window = application and wait_for(10, lambda: top_window(application, reader.WINDOW_TITLE))
    if main_window is None:
        print("the program's window is not on the accessibility bus", file=sys.stderr)
        return 1
    if sys.argv[1:] == ["scope"]:
        scope = wait_for(10, lambda: top_window(application, SCOPE_TITLE))
        if scope is None:
            print("the waveform window is not on the accessibility bus", file=sys.stderr)
            return 1
        toggles = [c for c in controls(scope) if c.getRoleName() in ("check box", "toggle button")
                   and (c.name or "").startswith("通道")]
        if len(toggles) != 32:
            print(f"{len(toggles)} channel toggles found, not 32", file=sys.stderr)
            return 1
        for toggle in toggles:
            if not toggle.getState().contains(pyatspi.STATE_CHECKED):
                toggle.queryAction().doAction(0)
    start = next((c for c in controls(main_window) if c.getRoleName() == "push button" and c.name == "开始采集"), None)
    if start is None:
        print("no 开始采集 button", file=sys.stderr)
        return 1
    start.queryAction().doAction(0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
