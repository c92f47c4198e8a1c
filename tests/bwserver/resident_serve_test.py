#!/usr/bin/python3
"""The resident `bw serve` of the real CLI ($BW_CLI) against the loopback
test server, driven through build/vantle-harness ($VANTLE_HARNESS): a
status that finds the vault locked starts serve; the unlock, the listing, a
session check and a sync are then answered by it (no bw child runs for
them, but for a listing that serve gives empty right after its own sync);
serve listens on no port and no named socket; killed mid-session,
the next refresh is answered by children and serve comes back later; a
sign-out leaves no bw process; a new sign-in gets a new serve. With serve
refused, every call is answered by children as before.

A wrapper in front of the CLI records each start of bw, so the test sees
which calls a child answered. Runs inside run_in_private_network.sh."""
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import bwserver  # noqa: E402

BW = os.environ.get("BW_CLI", "")
HARNESS = os.environ.get("VANTLE_HARNESS", "")
TERMS = '{"terms":{"version":"2026-12-17","accepted_at":"1"}}'
MARK = "VANTLE_BW_CALL="

with open(bwserver.ACCOUNT, encoding="utf-8") as source:
    ACCOUNT = json.load(source)
with open(bwserver.ITEMS, encoding="utf-8") as source:
    ITEM_COUNT = len(json.load(source))


class Failed(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failed(message)


def wait_until(condition, timeout, what):
    give_up = time.monotonic() + timeout
    while time.monotonic() < give_up:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    raise Failed(f"gave up waiting {timeout} s for {what}")


def write_wrapper(path, log):
    """A bw that records its arguments, then becomes the real CLI (exec
    keeps the process and its descriptors). REFUSE_SERVE makes it refuse
    `serve` as a CLI without socket transports would."""
    with open(path, "w", encoding="utf-8") as out:
        out.write("#!/bin/sh\n"
                  f"printf '%s\\n' \"$*\" >> '{log}'\n"
                  'if [ "$1" = serve ] && [ -n "$REFUSE_SERVE" ]; then exit 1; fi\n'
                  f"exec '{BW}' \"$@\"\n")
    os.chmod(path, 0o755)


def children_started(log):
    """Each bw start so far, as its argument line."""
    if not os.path.exists(log):
        return []
    with open(log, encoding="utf-8") as lines:
        return [line.rstrip("\n") for line in lines]


def serves_logged(log):
    """How many serves have written their start to the log. The wrapper
    writes it a moment after the process shows: children counted before
    that would later include the serve."""
    return sum(line.startswith("serve ") for line in children_started(log))


def our_bw_processes(harness):
    """pid -> command line of every process carrying the mark of one of
    `harness`'s bw calls (other programs on the machine may run bw too)."""
    mark = f"{MARK}{harness.process.pid}.".encode()
    found = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as source:
                environ = source.read().split(b"\0")
            with open(f"/proc/{name}/cmdline", "rb") as source:
                command = source.read().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if any(entry.startswith(mark) for entry in environ):
            found[int(name)] = command
    return found


def serve_pid(harness):
    serves = [pid for pid, command in our_bw_processes(harness).items()
              if " serve " in f" {command} "]
    return serves[0] if len(serves) == 1 else None


def listening_inodes():
    """Socket inodes of every listening TCP socket and Unix socket."""
    inodes = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table, encoding="ascii") as rows:
            for row in list(rows)[1:]:
                fields = row.split()
                if fields[3] == "0A":
                    inodes.add(fields[9])
    with open("/proc/net/unix", encoding="ascii") as rows:
        for row in list(rows)[1:]:
            fields = row.split()
            if int(fields[3], 16) & 0x10000:
                inodes.add(fields[6])
    return inodes


def socket_inodes(pid):
    inodes = set()
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    return inodes


class Harness:
    def __init__(self, env):
        self.process = subprocess.Popen([HARNESS], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=env, text=True, bufsize=1)
        self.lines = queue.Queue()
        self.next_id = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(json.loads(line))
        self.lines.put(None)

    def send(self, line):
        self.process.stdin.write(json.dumps(line) + "\n")
        self.process.stdin.flush()

    def call(self, command, args=None, timeout=120):
        """The command's answer: ("ok", value) or ("err", value)."""
        self.next_id += 1
        ident = self.next_id
        self.send({"invoke": command, "args": args or {}, "id": ident})
        give_up = time.monotonic() + timeout
        while True:
            line = self.lines.get(timeout=max(0.1, give_up - time.monotonic()))
            if line is None:
                raise Failed(f"the harness ended during {command}")
            if line.get("id") == ident and "reply" in line:
                return ("ok", line["ok"]) if "ok" in line else ("err", line["err"])

    def ok(self, command, args=None):
        kind, value = self.call(command, args)
        expect(kind == "ok", f"{command} failed: {value}")
        return value

    def quit(self):
        self.send({"tray": "quit"})
        self.process.wait(timeout=60)


def run_session(scratch, server, cli_env, refuse_serve):
    home = os.path.join(scratch, "home-refused" if refuse_serve else "home")
    config = os.path.join(home, ".config", "app.vantle")
    os.makedirs(config)
    with open(os.path.join(config, "preferences.json"), "w", encoding="utf-8") as prefs:
        prefs.write(TERMS)
    log = os.path.join(scratch, "bw-starts-refused" if refuse_serve else "bw-starts")
    wrapper = os.path.join(scratch, "bw")
    write_wrapper(wrapper, log)
    env = {name: value for name, value in os.environ.items()
           if name not in ("BW_SESSION", "BW_PASSWORD", "BW_CLIENTID", "BW_CLIENTSECRET")}
    env.update(cli_env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), VANTLE_BW_PATH=wrapper)
    if refuse_serve:
        env["REFUSE_SERVE"] = "1"
    harness = Harness(env)
    try:
        expect(harness.ok("bw_status")["status"] == "locked", "the CLI is not locked at the start")
        if refuse_serve:
            return refused_session(harness, log)
        return resident_session(harness, log, server)
    finally:
        if harness.process.poll() is None:
            harness.process.kill()


def refused_session(harness, log):
    harness.ok("bw_unlock", {"password": ACCOUNT["master_password"]})
    expect(harness.ok("vault_load_local")["item_count"] == ITEM_COUNT, "the listing lacks items")
    expect(harness.ok("vault_refresh")["sync_warning"] is None, "the sync failed")
    expect(harness.ok("bw_status")["status"] == "unlocked", "the session check")
    harness.quit()
    starts = children_started(log)
    for call in ("unlock", "list items", "sync", "status"):
        expect(any(call in line for line in starts), f"no child ran `{call}` with serve refused: {starts}")
    wait_until(lambda: not our_bw_processes(harness), 30, "every bw process to end after quit")


def resident_session(harness, log, server):
    pid = wait_until(lambda: serve_pid(harness), 30, "a locked status to start bw serve")
    wait_until(lambda: serves_logged(log) == 1, 30, "serve's start in the log")
    wait_until(lambda: not [p for p in our_bw_processes(harness) if p != pid], 30, "the status child to end")
    listening = listening_inodes()
    expect(not socket_inodes(pid) & listening, "bw serve listens on a socket")
    tcp_ports = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table, encoding="ascii") as rows:
            tcp_ports |= {int(row.split()[1].split(":")[1], 16) for row in list(rows)[1:]
                          if row.split()[3] == "0A"}
    expect(tcp_ports <= {server.port}, f"a TCP port besides the test server's listens: {tcp_ports}")

    before = len(children_started(log))
    kind, wrong = harness.call("bw_unlock", {"password": "not the master password"})
    expect(kind == "err" and "decryption operation failed" in wrong["message"],
           f"a wrong password: {kind} {wrong}")
    harness.ok("bw_unlock", {"password": ACCOUNT["master_password"]})
    expect(harness.ok("vault_load_local")["item_count"] == ITEM_COUNT, "the listing lacks items")
    expect(harness.ok("bw_status")["status"] == "unlocked", "the session check")
    answered_by_children = children_started(log)[before:]
    expect(answered_by_children == [], f"children answered what serve should: {answered_by_children}")
    refreshed = harness.ok("vault_refresh")
    expect(refreshed["sync_warning"] is None and refreshed["item_count"] == ITEM_COUNT,
           f"the sync: {refreshed}")
    # Serve may list nothing right after its own sync, before it has read
    # the synced items back: one child then lists them.
    answered_by_children = children_started(log)[before:]
    expect(answered_by_children in ([], ["list items"]),
           f"children answered the sync: {answered_by_children}")
    expect(serve_pid(harness) == pid, "serve was restarted during the session")

    # Serve dies: children answer, and the session goes on.
    os.kill(pid, signal.SIGKILL)
    refreshed = harness.ok("vault_refresh")
    expect(refreshed["item_count"] == ITEM_COUNT and refreshed["sync_warning"] is None,
           f"the refresh after serve died: {refreshed}")
    starts = children_started(log)[before:]
    expect("sync" in starts and "list items" in starts, f"no child took over: {starts}")

    harness.ok("bw_logout")
    wait_until(lambda: not our_bw_processes(harness), 30, "every bw process to end after the sign-out")

    # A new sign-in: a new serve, which answers the unlock.
    serves_before = serves_logged(log)
    harness.ok("bw_login_apikey", {"region": "self-hosted", "serverUrl": server.url,
                                   "clientId": ACCOUNT["client_id"],
                                   "clientSecret": ACCOUNT["client_secret"]})
    second = wait_until(lambda: serve_pid(harness), 30, "a sign-in to start bw serve")
    expect(second != pid, "the serve of the signed-out account was kept")
    wait_until(lambda: serves_logged(log) == serves_before + 1, 30,
               "the second serve's start in the log")
    before = len(children_started(log))
    harness.ok("bw_unlock", {"password": ACCOUNT["master_password"]})
    expect(harness.ok("vault_load_local")["item_count"] == ITEM_COUNT, "the listing after sign-in")
    answered_by_children = children_started(log)[before:]
    expect(answered_by_children == [],
           f"children answered the second account's unlock: {answered_by_children}")
    harness.quit()
    wait_until(lambda: not our_bw_processes(harness), 30, "every bw process to end after quit")


def main():
    if not (BW and os.access(BW, os.X_OK)):
        print(f"FAIL: no bw CLI at {BW!r} (BW_CLI): `make bw-cli` installs it", file=sys.stderr)
        return 1
    if not (HARNESS and os.access(HARNESS, os.X_OK)):
        print(f"FAIL: no harness at {HARNESS!r} (VANTLE_HARNESS)", file=sys.stderr)
        return 1
    scratch = tempfile.mkdtemp(prefix="vantle-serve-")
    server = None
    try:
        for refuse_serve in (False, True):
            server = bwserver.start_server(os.path.join(scratch, "server"))
            appdata = os.path.join(scratch, "bw-data-refused" if refuse_serve else "bw-data")
            cli_env = bwserver.prepare_logged_in_cli(BW, server, appdata)
            run_session(scratch, server, cli_env, refuse_serve)
            server.stop()
            server = None
    except (Failed, bwserver.ServerError, bwserver.CliStepFailed) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    finally:
        if server is not None:
            server.stop()
        shutil.rmtree(scratch, ignore_errors=True)
    print("PASS: the resident bw serve against the test server")
    return 0


if __name__ == "__main__":
    sys.exit(main())
