#!/usr/bin/python3
"""The figures that only the real Bitwarden CLI shows, measured against the
loopback test server (tests/bwserver), through build/vantle-harness.

    tests/bwserver/run_in_private_network.sh bench/figures/real_cli.py \
        --bw build/bw-cli/node_modules/.bin/bw [--runs 3] [--items 2,1000]

For each vault size, in one run of the harness each time:
- start -> ready: the harness starting until the first `bw_status` (what the
  overlay page asks as it loads) is answered;
- unlock -> first hit: TYPING_TIME after that status (the user typing the
  master password, while the resident `bw serve` starts), `bw_unlock`, then
  `vault_load_local`, then a search that finds an item, as the overlay page
  does after an unlock; and, in the same run, the plain sequential CLI path
  (unlock, status, sync, list items, each waited for until it exits) and the
  ratio of the two;
- synced: the `vault_refresh` that follows (sync and list again);
- a session check: `bw_status` while unlocked, as each show of the overlay;
- sync from the settings: a later `vault_refresh`, as the settings' Sync,
  and its ratio to plain `bw sync` + `bw list items` in the same run;
- PSS: the proportional memory of the harness and, apart, of every bw
  process of its own (the resident serve): locked after TYPING_TIME with
  serve warm, unlocked, and locked again after a screen lock ended the
  session (serve stopped);
- hotkey -> overlay during a running bw call: the hotkey pressed while
  `bw_sync` runs, until the overlay's show/hide is done on the main thread
  (the harness prints it); also with a stand-in bw that sleeps 3 s.

Prints a Markdown table on standard output; progress on standard error.
"""
import argparse
import json
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "bwserver"))
import bwserver  # noqa: E402

# How long the user takes to type the master password after the unlock form
# shows: the resident serve starts meanwhile.
TYPING_TIME = 4.0
MARK = b"VANTLE_BW_CALL="
TERMS = ('{"terms":{"version":"2026-12-17","accepted_at":"1"},"session_ttl_min":null,"hotkey":null,'
         '"lock_on_screen_lock":true}')


def trace(text):
    print(f"real-cli: {text}", file=sys.stderr, flush=True)


def generated_items(count):
    items = []
    for index in range(count):
        items.append({
            "type": 1,
            "name": f"Site {index:04d}",
            "login": {"username": f"user{index}@example.com", "password": f"pw-{index}",
                      "uris": [{"uri": f"https://site{index}.example.com/login"}]},
        })
    return items


def app_environment(home, **extra):
    """A private home with the terms accepted, and the program's environment
    for it without bw's credential variables."""
    config = os.path.join(home, ".config", "app.vantle")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "preferences.json"), "w", encoding="utf-8") as prefs:
        prefs.write(TERMS)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), **extra)
    for name in ("BW_SESSION", "BW_PASSWORD", "BW_CLIENTID", "BW_CLIENTSECRET"):
        env.pop(name, None)
    return env


class Harness:
    """build/vantle-harness with its lines read on a thread, each stamped."""

    def __init__(self, program, env):
        self.started = time.monotonic()
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        env=env, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put((time.monotonic(), json.loads(line)))
        self.lines.put((time.monotonic(), None))

    def send(self, line):
        """Returns when the line was sent: its answer may be read before the
        write returns."""
        sent = time.monotonic()
        self.process.stdin.write(json.dumps(line) + "\n")
        self.process.stdin.flush()
        return sent

    def wait_for(self, matches, timeout=120):
        give_up = time.monotonic() + timeout
        while True:
            at, line = self.lines.get(timeout=max(0.1, give_up - time.monotonic()))
            if line is None:
                raise RuntimeError("the harness ended")
            if matches(line):
                return at, line

    def reply(self, ident, timeout=120):
        at, line = self.wait_for(lambda line: line.get("id") == ident and "reply" in line, timeout)
        if "err" in line:
            raise RuntimeError(f"{line['reply']} failed: {line['err']}")
        return at, line["ok"]

    def close(self):
        try:
            self.process.stdin.close()
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()


def timed(args, env):
    started = time.monotonic()
    done = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=120)
    if done.returncode != 0:
        raise RuntimeError(f"{args[1:]} failed: {done.stderr.strip().splitlines()[-1:]}")
    return time.monotonic() - started, done.stdout


def plain_cli_path(bw, env, password):
    """unlock, status, sync, list items: each waited for until it exits."""
    started = time.monotonic()
    _, key = timed([bw, "unlock", "--raw", "--passwordenv", "BW_PASSWORD", "--nointeraction"],
                   dict(env, BW_PASSWORD=password))
    session = dict(env, BW_SESSION=key.strip())
    timed([bw, "status"], session)
    timed([bw, "sync"], session)
    _, listing = timed([bw, "list", "items", "--nointeraction"], session)
    return time.monotonic() - started, {item["name"] for item in json.loads(listing)}


def pss_mb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup", encoding="ascii") as rollup:
            for line in rollup:
                if line.startswith("Pss:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0.0


def marked_pids(harness_pid):
    """Every process carrying the mark of the harness's bw calls."""
    found = []
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) == harness_pid:
            continue
        try:
            with open(f"/proc/{name}/environ", "rb") as source:
                marked = any(entry.startswith(MARK + str(harness_pid).encode() + b".")
                             for entry in source.read().split(b"\0"))
        except OSError:
            continue
        if marked:
            found.append(int(name))
    return found


def our_pss_mb(harness_pid):
    """(the harness, its bw processes) in MB."""
    return pss_mb(harness_pid), sum(pss_mb(pid) for pid in marked_pids(harness_pid))


def wait_for_no_bw(harness_pid, timeout=30):
    give_up = time.monotonic() + timeout
    while marked_pids(harness_pid):
        if time.monotonic() > give_up:
            raise RuntimeError("a bw process outlived the session")
        time.sleep(0.1)


def plain_sync_and_list(bw, env, password):
    """bw sync + bw list items of an unlocked session, each waited for."""
    _, key = timed([bw, "unlock", "--raw", "--passwordenv", "BW_PASSWORD", "--nointeraction"],
                   dict(env, BW_PASSWORD=password))
    session = dict(env, BW_SESSION=key.strip())
    started = time.monotonic()
    timed([bw, "sync"], session)
    timed([bw, "list", "items", "--nointeraction"], session)
    return time.monotonic() - started


def hotkey_during(harness, start_bw_call, ident):
    """Starts a bw call, then presses the hotkey; ms until the window op."""
    harness.send(start_bw_call)
    time.sleep(0.5)  # the child is running by now
    pressed = harness.send({"hotkey": "press"})
    at, _ = harness.wait_for(lambda line: line.get("window") == "main" and line.get("op") in ("show", "hide"))
    harness.send({"hotkey": "release"})
    harness.reply(ident)
    return (at - pressed) * 1000


def one_run(args, size, scratch, figures):
    account = bwserver.read_account(bwserver.ACCOUNT)
    items = bwserver.ITEMS if size == 0 else generated_items(size)
    with bwserver.start_server(os.path.join(scratch, "server"), items=items) as server:
        # The CLI's first sign-in downloads and decrypts the whole vault.
        cli_env = bwserver.prepare_logged_in_cli(args.bw, server, os.path.join(scratch, "bw-data"),
                                                 timeout=60 + size * 0.06)
        env = app_environment(os.path.join(scratch, "home"), VANTLE_BW_PATH=args.bw, **cli_env)

        plain, expected = plain_cli_path(args.bw, env, account["master_password"])
        figures["plain"].append(plain * 1000)
        figures["plain_sync"].append(plain_sync_and_list(args.bw, env, account["master_password"]) * 1000)

        harness = Harness(args.harness, env)
        try:
            harness.send({"invoke": "bw_status", "id": 1})
            at, status = harness.reply(1)
            figures["start"].append((at - harness.started) * 1000)
            if status["status"] != "locked":
                raise RuntimeError(f"status before unlock: {status}")

            query = "bank" if size == 0 else "site 0007"
            time.sleep(TYPING_TIME)
            figures["pss_locked"].append(our_pss_mb(harness.process.pid))
            unlocked = harness.send({"invoke": "bw_unlock", "args": {"password": account["master_password"]}, "id": 2})
            harness.reply(2)
            harness.send({"invoke": "vault_load_local", "id": 3})
            harness.reply(3)
            harness.send({"invoke": "vault_search", "args": {"query": query}, "id": 4})
            at, hits = harness.reply(4)
            if not hits:
                raise RuntimeError(f"no hit for {query!r} after the unlock")
            figures["first_hit"].append((at - unlocked) * 1000)
            harness.send({"invoke": "vault_refresh", "id": 5})
            at, refreshed = harness.reply(5)
            figures["synced"].append((at - unlocked) * 1000)
            if refreshed["item_count"] != len(expected):
                raise RuntimeError(f"{refreshed['item_count']} items loaded, the CLI lists {len(expected)}")

            figures["pss_unlocked"].append(our_pss_mb(harness.process.pid))
            asked = harness.send({"invoke": "bw_status", "id": 8})
            at, checked = harness.reply(8)
            if checked["status"] != "unlocked":
                raise RuntimeError(f"the session check: {checked}")
            figures["check"].append((at - asked) * 1000)

            asked = harness.send({"invoke": "vault_refresh", "id": 6})
            at, _ = harness.reply(6)
            figures["settings_sync"].append((at - asked) * 1000)

            figures["hotkey_real"].append(hotkey_during(harness, {"invoke": "bw_sync", "id": 7}, 7))

            harness.send({"screen": "lock"})
            wait_for_no_bw(harness.process.pid)
            figures["pss_ended"].append(our_pss_mb(harness.process.pid))
        finally:
            harness.close()


def hotkey_with_sleeping_bw(args, scratch):
    scenario = os.path.join(scratch, "scenario.json")
    with open(scenario, "w", encoding="utf-8") as out:
        json.dump({"rules": [{"args": ["sync"], "stdout": "Syncing complete.", "sleep": 3}]}, out)
    env = app_environment(os.path.join(scratch, "fake-home"),
                          VANTLE_BW_PATH=os.path.join(SOURCE, "tests", "fixtures", "fake-bw"),
                          FAKE_BW_SCENARIO=scenario)
    harness = Harness(args.harness, env)
    try:
        harness.wait_for(lambda line: line.get("ready"))
        return hotkey_during(harness, {"invoke": "bw_sync", "id": 1}, 1)
    finally:
        harness.close()


def cell(values, digits=0):
    if not values:
        return "n/a"
    median = statistics.median(values)
    return f"{median:.{digits}f} ms ({min(values):.{digits}f}–{max(values):.{digits}f}, n={len(values)})"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bw", default=os.path.join(SOURCE, "build", "bw-cli", "node_modules", ".bin", "bw"))
    parser.add_argument("--harness", default=os.path.join(SOURCE, "build", "vantle-harness"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--items", default="0,1000,10000",
                        help="vault sizes; 0 = the test fixture (default 0,1000,10000)")
    args = parser.parse_args()
    for path in (args.bw, args.harness):
        if not os.access(path, os.X_OK):
            sys.exit(f"real-cli: {path} is missing (make build, make bw-cli)")

    rows = []
    for size in [int(text) for text in args.items.split(",")]:
        figures = {key: [] for key in ("plain", "plain_sync", "start", "first_hit", "synced", "check",
                                       "settings_sync", "hotkey_real", "pss_locked", "pss_unlocked",
                                       "pss_ended")}
        for run in range(args.runs):
            scratch = tempfile.mkdtemp(prefix="vantle-real-cli.")
            try:
                trace(f"{size or 'fixture'} items, run {run + 1}/{args.runs}")
                one_run(args, size, scratch, figures)
            finally:
                shutil.rmtree(scratch, ignore_errors=True)
        label = f"{size} items" if size else "the fixture's items"
        ratios = [hit / plain for hit, plain in zip(figures["first_hit"], figures["plain"])]
        figures["sync_ratio"] = [ours / plain for ours, plain in zip(figures["settings_sync"], figures["plain_sync"])]
        rows.append((label, figures, ratios))

    scratch = tempfile.mkdtemp(prefix="vantle-real-cli.")
    try:
        sleeping = [hotkey_with_sleeping_bw(args, scratch) for _ in range(args.runs)]
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print("| real `bw` 2026.6.0, loopback server | " + " | ".join(label for label, _, _ in rows) + " |")
    print("|---|" + "---|" * len(rows))
    lines = [
        ("start → ready (first `bw_status` answered)", "start"),
        ("unlock → first search hit", "first_hit"),
        ("plain CLI path: unlock, status, sync, list items", "plain"),
        ("unlock → synced items", "synced"),
        ("a session check (`bw_status` while unlocked)", "check"),
        ("sync from the settings (`vault_refresh`)", "settings_sync"),
        ("plain `bw sync` + `bw list items`", "plain_sync"),
        ("hotkey → overlay while `bw sync` runs", "hotkey_real"),
    ]
    for title, key in lines:
        print(f"| {title} | " + " | ".join(cell(figures[key], 1 if key in ("hotkey_real", "check") else 0)
                                           for _, figures, _ in rows) + " |")

    def ratio_cell(values):
        return f"{statistics.median(values):.2f} ({min(values):.2f}–{max(values):.2f})" if values else "n/a"

    print("| ratio first hit / plain path (goal ≤ 0.15) | " + " | ".join(
        ratio_cell(ratios) for _, _, ratios in rows) + " |")
    print("| ratio settings sync / plain sync + list (goal ≤ 0.3) | " + " | ".join(
        ratio_cell(figures["sync_ratio"]) for _, figures, _ in rows) + " |")
    def pss_cell(samples, part):
        values = [sample[part] for sample in samples]
        return f"{statistics.median(values):.0f} MB" if values else "n/a"

    for title, key in (("locked, serve warm", "pss_locked"), ("unlocked", "pss_unlocked"),
                       ("locked by a screen lock (serve stopped)", "pss_ended")):
        print(f"| PSS {title}: harness | " + " | ".join(
            pss_cell(figures[key], 0) for _, figures, _ in rows) + " |")
        print("| … its bw processes | " + " | ".join(
            pss_cell(figures[key], 1) for _, figures, _ in rows) + " |")
    print(f"| hotkey → overlay while a stand-in `bw` sleeps 3 s | {cell(sleeping, 1)} |" + " |" * (len(rows) - 1))


if __name__ == "__main__":
    main()
