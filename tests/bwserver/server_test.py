#!/usr/bin/python3
"""The loopback test server on its own, without the CLI: the refusals the
CLI turns into its messages, the request log (never a body), the hanging
mode other tests rely on, and a clean stop on SIGTERM. Its certificate is
checked by Python's TLS client against the CA it wrote.
"""
import json
import os
import socket
import ssl
import sys
import tempfile
import urllib.error
import urllib.request
from urllib.parse import urlencode

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bwserver  # noqa: E402

ACCOUNT = bwserver.read_account(bwserver.ACCOUNT)
FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)


def post(server, path, body, content_type):
    context = ssl.create_default_context(cafile=server.ca_path)
    request = urllib.request.Request(server.url + path, data=body, method="POST",
                                     headers={"Content-Type": content_type})
    try:
        with urllib.request.urlopen(request, context=context, timeout=10) as answer:
            return answer.status, json.loads(answer.read())
    except urllib.error.HTTPError as error:
        return error.code, json.loads(error.read())


def post_token(server, form):
    return post(server, "/identity/connect/token", urlencode(form).encode(),
                "application/x-www-form-urlencoded")


# (what, form, expected status, the part of the answer the CLI reads)
REFUSALS = [
    ("a wrong client secret",
     {"grant_type": "client_credentials", "client_id": ACCOUNT["client_id"], "client_secret": "nope"},
     400, lambda body: body == {"error": "invalid_client"}),
    ("an unknown client id",
     {"grant_type": "client_credentials", "client_id": "user.00000000-0000-0000-0000-000000000000",
      "client_secret": ACCOUNT["client_secret"]},
     400, lambda body: body == {"error": "invalid_client"}),
    ("a wrong master-password hash",
     {"grant_type": "password", "username": ACCOUNT["email"], "password": "bm90IHRoZSBoYXNo"},
     400, lambda body: body["ErrorModel"]["Message"] == "Username or password is incorrect. Try again."),
    ("an unknown refresh token",
     {"grant_type": "refresh_token", "client_id": "cli", "refresh_token": "never-issued"},
     400, lambda body: body["error"] == "invalid_grant"),
    ("the right API key",
     {"grant_type": "client_credentials", "client_id": ACCOUNT["client_id"],
      "client_secret": ACCOUNT["client_secret"], "scope": "api"},
     200, lambda body: body["access_token"].count(".") == 2 and "refresh_token" not in body),
]


def check_answers(server):
    for what, form, status, reads_right in REFUSALS:
        got_status, body = post_token(server, form)
        check(got_status == status and reads_right(body), f"token request with {what}: {got_status} {str(body)[:160]}")
    status, body = post(server, "/api/ciphers", b"{}", "application/json")
    check(status == 404, f"an unknown path was answered {status}")


def check_request_log(server, scratch):
    entries = server.requests()
    check(len(entries) == len(REFUSALS) + 1, f"{len(entries)} log lines for {len(REFUSALS) + 1} requests")
    check(all(set(entry) == {"method", "path", "status"} for entry in entries), f"log lines: {entries}")
    check(entries and entries[-1] == {"method": "POST", "path": "/api/ciphers", "status": 404},
          f"the unknown path's log line: {entries[-1:]}")
    for name in ("requests.jsonl", "server.err"):
        with open(os.path.join(scratch, name), encoding="utf-8") as written:
            text = written.read()
        check(ACCOUNT["client_secret"] not in text and "bm90IHRoZSBoYXNo" not in text,
              f"{name} holds a credential from a request body")


def check_hanging_server(scratch):
    server = bwserver.start_server(scratch, hang=True)
    context = ssl.create_default_context(cafile=server.ca_path)
    with socket.create_connection(("127.0.0.1", server.port), timeout=2) as raw:
        try:
            context.wrap_socket(raw, server_hostname="127.0.0.1")
            check(False, "the hanging server completed a TLS handshake")
        except socket.timeout:
            pass
        except OSError as error:
            check(False, f"the hanging server dropped the connection: {error!r}")
    check(server.process.poll() is None, "the hanging server exited while a client waited")
    status = server.stop()
    check(status == 0, f"the hanging server's exit status on SIGTERM: {status}")


def main():
    with tempfile.TemporaryDirectory(prefix="vantle-bwserver-") as scratch:
        server = bwserver.start_server(os.path.join(scratch, "answering"))
        try:
            check_answers(server)
        finally:
            status = server.stop()
        check(status == 0, f"the server's exit status on SIGTERM: {status}")
        check_request_log(server, os.path.join(scratch, "answering"))
        check_hanging_server(os.path.join(scratch, "hanging"))
    for failure in FAILURES:
        print(f"FAIL: {failure}", file=sys.stderr)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
