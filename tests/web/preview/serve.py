#!/usr/bin/env python3
"""Test-only preview server: serves the repository and injects the stub host
into the pages under /web/, so they can be looked at in a plain browser."""
import functools
import http.server
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[3]
STUB = '<script src="/tests/web/preview/stub-host.js"></script>'


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".js": "text/javascript"}

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path.startswith("/web/") and path.endswith(".html"):
            page = ROOT / path.lstrip("/")
            if page.is_file():
                body = page.read_text(encoding="utf-8").replace("<head>", "<head>\n  " + STUB, 1).encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
                return
        super().do_GET()

    def log_message(self, *args):
        pass


if __name__ == "__main__":
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 8765
    handler = functools.partial(Handler, directory=str(ROOT))
    http.server.ThreadingHTTPServer(("127.0.0.1", port), handler).serve_forever()
