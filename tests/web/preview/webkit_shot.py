#!/usr/bin/python3
"""Test-only: renders one preview-server page in WebKitGTK (the engine the
program uses) and writes a PNG, plus the page's console messages on stdout.
Run under a display, e.g.:
    xvfb-run -a /usr/bin/python3 webkit_shot.py OUT.png 'web/index.html?view=results&query=git' 624 520
Needs the preview server (serve.py) on 127.0.0.1:$PREVIEW_PORT (8765)."""
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402


def main():
    out, target = sys.argv[1], sys.argv[2]
    width = int(sys.argv[3]) if len(sys.argv) > 3 else 624
    height = int(sys.argv[4]) if len(sys.argv) > 4 else 520
    port = os.environ.get("PREVIEW_PORT", "8765")

    window = Gtk.OffscreenWindow()
    view = WebKit2.WebView()
    settings = view.get_settings()
    settings.set_enable_write_console_messages_to_stdout(True)
    view.set_size_request(width, height)
    window.add(view)
    window.show_all()

    def snapshot_done(source, result):
        surface = source.get_snapshot_finish(result)
        surface.write_to_png(out)
        Gtk.main_quit()

    def print_result(source, result):
        value = source.evaluate_javascript_finish(result)
        print("eval:", value.to_string())

    def take_snapshot():
        # SHOT_EVAL: an expression whose value is printed before the shot.
        if os.environ.get("SHOT_EVAL"):
            view.evaluate_javascript(os.environ["SHOT_EVAL"], -1, None, None, None, print_result)
        view.get_snapshot(WebKit2.SnapshotRegion.VISIBLE, WebKit2.SnapshotOptions.NONE, None, snapshot_done)
        return False

    def on_load(_view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            GLib.timeout_add(2500, take_snapshot)

    view.connect("load-changed", on_load)
    GLib.timeout_add(20000, Gtk.main_quit)
    view.load_uri(f"http://127.0.0.1:{port}/{target}")
    Gtk.main()


if __name__ == "__main__":
    main()
