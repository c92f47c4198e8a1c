"""Starting the loopback Bitwarden server (bw_test_server.py) and preparing
the real `bw` CLI against it, for tests written in Python.

Run the whole test inside tests/bwserver/run_in_private_network.sh, so that
the server and the CLI share a network of their own.

    import sys; sys.path.insert(0, "<source>/tests/bwserver")
    import bwserver

    server = bwserver.start_server(scratch + "/server")     # default fixture
    try:
        env = bwserver.prepare_logged_in_cli(bw_path, server, scratch + "/bw-data")
        # bw is now logged in with the API key, its vault locked; the next
        # step is `bw unlock` with bwserver.ACCOUNT's master_password.
        app_env = dict(os.environ, VANTLE_BW_PATH=bw_path, **env)
        ...
        print(server.requests())        # [{"method", "path", "status"}, ...]
    finally:
        server.stop()

start_server(scratch, account=ACCOUNT, items=ITEMS, *, hang=False, port=0,
             timeout=20) -> Server
    Starts the server with its files in the directory `scratch` (created if
    needed): tls/ca.pem, port, requests.jsonl, server.err. `account` and
    `items` are paths of JSON files or the values themselves (a dict, a list;
    see bw_test_server.py for their fields). hang=True: a server that accepts
    connections and never answers. Returns once the server is listening;
    raises ServerError (with the server's stderr) if it does not.

Server: .port, .url ("https://127.0.0.1:<port>"), .ca_path (for
    NODE_EXTRA_CA_CERTS), .pid, .log_path, .requests() -> the request log as
    a list of dicts, .stop(timeout=10) -> exit status (SIGTERM by PID, SIGKILL
    if it lingers). Also a context manager that stops it on exit.

cli_environment(server, appdata_dir) -> dict
    BITWARDENCLI_APPDATA_DIR and NODE_EXTRA_CA_CERTS: what the CLI's
    environment (or the app's, which passes it on) needs for this server.

prepare_logged_in_cli(bw_path, server, appdata_dir, account=ACCOUNT,
                      timeout=60) -> dict
    In a new data directory `appdata_dir`: `bw config server <url>` and
    `bw login --apikey --nointeraction`, each checked (CliStepFailed with the
    command's exit status and last stderr line otherwise). Returns
    cli_environment(server, appdata_dir). Takes about 4 s.

run_bw(bw_path, args, env, timeout=60) -> subprocess.CompletedProcess
    One CLI run with text output, in this process's environment without the
    CLI's own credential variables, plus `env`.

From a shell:
    bwserver.py prepare-cli --bw BW --appdata DIR --port PORT --ca CA.pem [--account FILE]
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER_SCRIPT = os.path.join(HERE, "bw_test_server.py")
ACCOUNT = os.path.join(HERE, "account.json")
ITEMS = os.path.join(HERE, "items.json")
PYTHON = "/usr/bin/python3"  # Debian's, with python3-cryptography

# Never inherited by a CLI run from here: each step sets what it needs.
CLI_CREDENTIAL_VARIABLES = ("BW_SESSION", "BW_PASSWORD", "BW_CLIENTID", "BW_CLIENTSECRET",
                            "BITWARDENCLI_DEBUG")


class ServerError(Exception):
    pass


class CliStepFailed(Exception):
    pass


class Server:
    def __init__(self, port, ca_path, log_path, process=None):
        self.port = port
        self.ca_path = ca_path
        self.log_path = log_path
        self.process = process

    @property
    def url(self):
        return f"https://127.0.0.1:{self.port}"

    @property
    def pid(self):
        return self.process.pid if self.process else None

    def requests(self):
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path, encoding="utf-8") as log:
            return [json.loads(line) for line in log if line.strip()]

    def stop(self, timeout=10):
        """Stops the server by its PID; returns its exit status (0: a clean stop)."""
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            os.kill(self.process.pid, signal.SIGKILL)
            return self.process.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def json_file(scratch, name, value):
    """The path of a JSON input: `value` itself if it is a path, else a file written from it."""
    if isinstance(value, (str, os.PathLike)):
        return os.fspath(value)
    path = os.path.join(scratch, name)
    with open(path, "w", encoding="utf-8") as out:
        json.dump(value, out)
    return path


def read_account(account):
    if isinstance(account, (str, os.PathLike)):
        with open(account, encoding="utf-8") as source:
            return json.load(source)
    return account


def wait_for_port(process, portfile, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if os.path.exists(portfile):
            with open(portfile, encoding="ascii") as text:
                return int(text.read())
        if process.poll() is not None:
            return None
        time.sleep(0.05)
    return None


def start_server(scratch, account=ACCOUNT, items=ITEMS, *, hang=False, port=0, timeout=20):
    os.makedirs(scratch, exist_ok=True)
    portfile = os.path.join(scratch, "port")
    if os.path.exists(portfile):
        os.unlink(portfile)
    errors_path = os.path.join(scratch, "server.err")
    command = [PYTHON, SERVER_SCRIPT, "--tls-dir", os.path.join(scratch, "tls"),
               "--portfile", portfile, "--log", os.path.join(scratch, "requests.jsonl"),
               "--account", json_file(scratch, "account.json", account),
               "--items", json_file(scratch, "items.json", items), "--port", str(port)]
    if hang:
        command.append("--hang")
    with open(errors_path, "w", encoding="utf-8") as errors:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=errors)
    server = Server(None, os.path.join(scratch, "tls", "ca.pem"),
                    os.path.join(scratch, "requests.jsonl"), process)
    server.port = wait_for_port(process, portfile, timeout)
    if server.port is None:
        status = server.stop()
        with open(errors_path, encoding="utf-8") as errors:
            raise ServerError(f"the test server did not start (exit status {status}):\n{errors.read()}")
    return server


def cli_environment(server, appdata_dir):
    return {"BITWARDENCLI_APPDATA_DIR": os.fspath(appdata_dir), "NODE_EXTRA_CA_CERTS": server.ca_path}


def run_bw(bw_path, args, env, timeout=60):
    environment = {name: value for name, value in os.environ.items()
                   if name not in CLI_CREDENTIAL_VARIABLES}
    environment.update(env)
    return subprocess.run([bw_path, *args], env=environment, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=timeout)


def last_line(text):
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else "(nothing)"


def run_step(bw_path, args, env, expected_start, timeout):
    result = run_bw(bw_path, args, env, timeout)
    if result.returncode != 0 or not result.stdout.startswith(expected_start):
        raise CliStepFailed(f"`bw {' '.join(args)}` exited {result.returncode}, stdout "
                            f"{result.stdout[:80]!r}, last stderr line: {last_line(result.stderr)}")


def prepare_logged_in_cli(bw_path, server, appdata_dir, account=ACCOUNT, timeout=60):
    fields = read_account(account)
    os.makedirs(appdata_dir, exist_ok=True)
    env = cli_environment(server, appdata_dir)
    run_step(bw_path, ["config", "server", server.url], env, "Saved setting `config`.", timeout)
    credentials = {"BW_CLIENTID": fields["client_id"], "BW_CLIENTSECRET": fields["client_secret"]}
    run_step(bw_path, ["login", "--apikey", "--nointeraction"], {**env, **credentials},
             "You are logged in!", timeout)
    return env


def main(argv):
    parser = argparse.ArgumentParser(description="Prepares the real bw CLI for a running test server.")
    commands = parser.add_subparsers(dest="command", required=True)
    prepare = commands.add_parser("prepare-cli", help="config server + login --apikey")
    prepare.add_argument("--bw", required=True)
    prepare.add_argument("--appdata", required=True)
    prepare.add_argument("--port", type=int, required=True)
    prepare.add_argument("--ca", required=True)
    prepare.add_argument("--account", default=ACCOUNT)
    args = parser.parse_args(argv)
    try:
        prepare_logged_in_cli(args.bw, Server(args.port, args.ca, None), args.appdata, args.account)
    except (CliStepFailed, subprocess.TimeoutExpired) as failure:
        print(f"bwserver.py: {failure}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
