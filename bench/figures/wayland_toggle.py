#!/usr/bin/python3
"""`vantle --toggle` → overlay mapped and focused on a Wayland desktop, as a
key bound in the desktop's own settings runs it (these desktops have no
built-in hotkey). Run by wayland_toggle.sh inside the compositor's session;
the program's windows go through XWayland, where the figure is taken as in
measure.py: the overlay viewable and holding the X input focus. Between
samples the overlay is hidden with `vantle --toggle` too.

Prints one row of a Markdown table: the figure, its goal, then the median
(range, sample count) until focused and until the second start ended.
"""
import os
import subprocess
import sys
import time

import measure
from measure import VANTLE, Failure, X, command_show, find_overlay, spread, wait_until


def toggle_hide(x, window):
    subprocess.run([VANTLE, "--toggle"], check=True, timeout=20, capture_output=True)
    x.wait(lambda: not x.viewable(window), 5, "the overlay to hide after vantle --toggle")


def main():
    desktop, samples = sys.argv[1], int(sys.argv[2])
    err_path = os.path.join(measure.SCRATCH, "app.err")
    with open(err_path, "wb") as err:
        app = subprocess.Popen([VANTLE], stdout=subprocess.DEVNULL, stderr=err)
    x = X()
    results = []
    try:
        window = wait_until(find_overlay, 60, "the overlay window (title \"Vantle\")")
        x.watch_window(window)
        x.wait(lambda: x.viewable(window) and x.focused(window), 20, "the overlay to have the focus at start")
        time.sleep(2)
        for _ in range(samples):
            toggle_hide(x, window)
            time.sleep(0.5)
            results.append(command_show(x, window))
            time.sleep(0.5)
    except Failure as error:
        with open(err_path, encoding="utf-8", errors="replace") as source:
            tail = "".join(source.readlines()[-15:])
        print(f"FAIL ({desktop}): {error}\n--- program stderr (tail)\n{tail}", file=sys.stderr)
        return 1
    finally:
        x.close()
        app.terminate()
        app.wait(timeout=20)
    print(f"| `vantle --toggle` → overlay mapped and focused, {desktop} (XWayland) | ≤ 100 ms | "
          f"{spread([r[0] for r in results], digits=1)} | {spread([r[1] for r in results], digits=1)} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
