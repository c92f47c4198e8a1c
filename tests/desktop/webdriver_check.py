#!/usr/bin/python3
"""Drives the running app through WebKitWebDriver over plain W3C WebDriver
HTTP: webdriver_check.py DRIVER_PORT. Opens a session on the app, finds
the overlay among the window handles and asks the page bridge for the
version. Prints "webdriver ok" when everything answered as expected."""
import json
import os
import sys
import urllib.request

base = f"http://127.0.0.1:{sys.argv[1]}"


def call(method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=30) as response:
        return json.load(response)["value"]


session = call("POST", "/session", {"capabilities": {"alwaysMatch": {"browserName": "vantle"}}})["sessionId"]
try:
    handles = call("GET", f"/session/{session}/window/handles")
    found = None
    for handle in handles:
        call("POST", f"/session/{session}/window", {"handle": handle})
        if call("GET", f"/session/{session}/url") == "app://main/index.html":
            found = handle
            break
    if found is None:
        sys.exit(f"no overlay among {len(handles)} handles")
    envelope = call("POST", f"/session/{session}/execute/async", {
        "script": "const done = arguments[arguments.length - 1];"
                  " window.webkit.messageHandlers.vantle.postMessage({kind: 'host', op: 'app.getVersion'})"
                  ".then(done, (e) => done(String(e)));",
        "args": []})
    if envelope != {"ok": os.environ["VANTLE_VERSION"]}:
        sys.exit(f"bridge answered {envelope!r}")
finally:
    call("DELETE", f"/session/{session}")
print("webdriver ok")
