#!/usr/bin/env bash
# The real bw CLI ($BW_CLI, installed by scripts/install-bw-cli) against the
# loopback test server, through what Vantle asks of it: configure the server,
# log in with the API key, status, unlock, list every kind of item, a wrong
# master password, sync, log out, a password login. Runs inside run_in_private_network.sh.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
PYTHON=/usr/bin/python3
ACCOUNT=$HERE/account.json
ITEMS=$HERE/items.json

fail() {
  echo "FAIL: $*" >&2
  [[ -s ${SCRATCH:-}/server.err ]] && { echo "--- server stderr" >&2; tail -20 "$SCRATCH/server.err" >&2; }
  exit 1
}

BW=${BW_CLI:-}
[[ -n $BW && -x $BW ]] ||
  fail "no bw CLI at '$BW' (BW_CLI): run \`make test\`, or scripts/install-bw-cli build/bw-cli"

SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/vantle-bwserver.XXXXXX")
SERVER_PID=
cleanup() {
  if [[ -n $SERVER_PID ]]; then
    kill "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

account_field() { "$PYTHON" -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$ACCOUNT" "$1"; }
json_field() { "$PYTHON" -c 'import json, sys; print(json.loads(sys.argv[1]).get(sys.argv[2]))' "$1" "$2"; }

# run_bw ARG...: one CLI run; sets RC, OUT and ERR_LAST (the last non-empty stderr line).
run_bw() {
  RC=0
  "$BW" "$@" </dev/null >"$SCRATCH/out" 2>"$SCRATCH/err" || RC=$?
  OUT=$(<"$SCRATCH/out")
  ERR_LAST=$(grep -v '^[[:space:]]*$' "$SCRATCH/err" | tail -1 || true)
}

expect_run() {  # expect_run WHAT WANTED_RC
  [[ $RC == "$2" ]] || fail "$1: exit status $RC, expected $2; last stderr line: $ERR_LAST"
}

"$PYTHON" "$HERE/bw_test_server.py" --tls-dir "$SCRATCH/tls" --portfile "$SCRATCH/port" \
  --account "$ACCOUNT" --items "$ITEMS" --log "$SCRATCH/requests.jsonl" 2>"$SCRATCH/server.err" &
SERVER_PID=$!
for _ in $(seq 200); do
  [[ -s $SCRATCH/port ]] && break
  kill -0 "$SERVER_PID" 2>/dev/null || fail "the test server exited"
  sleep 0.1
done
[[ -s $SCRATCH/port ]] || fail "the test server wrote no port in 20 s"
PORT=$(<"$SCRATCH/port")

unset BW_SESSION BW_PASSWORD BW_CLIENTID BW_CLIENTSECRET BW_NOINTERACTION BITWARDENCLI_DEBUG
export HOME=$SCRATCH/home BITWARDENCLI_APPDATA_DIR=$SCRATCH/bw-data NODE_EXTRA_CA_CERTS=$SCRATCH/tls/ca.pem
mkdir -p "$HOME"
EMAIL=$(account_field email)
PASSWORD=$(account_field master_password)

"$PYTHON" "$HERE/bwserver.py" prepare-cli --bw "$BW" --appdata "$BITWARDENCLI_APPDATA_DIR" \
  --port "$PORT" --ca "$NODE_EXTRA_CA_CERTS" --account "$ACCOUNT" ||
  fail "config server + login --apikey did not succeed"

run_bw status
expect_run status 0
[[ $(json_field "$OUT" status) == locked ]] || fail "status after the API-key login: $OUT"
[[ $(json_field "$OUT" userEmail) == "$EMAIL" ]] || fail "status: userEmail is not $EMAIL: $OUT"
[[ $(json_field "$OUT" serverUrl) == "https://127.0.0.1:$PORT" ]] || fail "status: serverUrl: $OUT"

BW_PASSWORD=$PASSWORD run_bw unlock --raw --passwordenv BW_PASSWORD --nointeraction
expect_run unlock 0
[[ $OUT =~ ^[A-Za-z0-9+/]{86}==$ ]] || fail "unlock --raw printed no 88-character session key (${#OUT} characters)"
SESSION=$OUT

BW_SESSION=$SESSION run_bw list items --nointeraction
expect_run "list items" 0
printf '%s' "$OUT" >"$SCRATCH/listing.json"
"$PYTHON" "$HERE/check_listing.py" "$SCRATCH/listing.json" "$ITEMS" >"$SCRATCH/differences" ||
  fail "list items differs from the fixture: $(cat "$SCRATCH/differences")"

BW_PASSWORD="$PASSWORD wrong" run_bw unlock --raw --passwordenv BW_PASSWORD --nointeraction
expect_run "unlock with a wrong password" 1
[[ -z $OUT ]] || fail "unlock with a wrong password printed on stdout"
[[ $ERR_LAST == "Cryptography error, The decryption operation failed" ]] ||
  fail "unlock with a wrong password: last stderr line: $ERR_LAST"

run_bw sync
expect_run sync 0
[[ $OUT == "Syncing complete." ]] || fail "sync printed: $OUT"

run_bw logout
expect_run logout 0
[[ $OUT == "You have logged out." ]] || fail "logout printed: $OUT"

# Password sign-in as Vantle runs it: the master password in the environment,
# the options first, the e-mail after "--" (what the user typed is never read
# as an option).
BW_PASSWORD=$PASSWORD run_bw login --passwordenv BW_PASSWORD --raw -- "$EMAIL"
expect_run "login with --passwordenv" 0
[[ $OUT =~ ^[A-Za-z0-9+/]{86}==$ ]] || fail "login --raw printed no 88-character session key (${#OUT} characters)"
run_bw logout
expect_run "logout after the password login" 0
# The two-step pair joined to its options, as Vantle passes it; a server
# that asks for no second step lets it pass.
BW_PASSWORD=$PASSWORD run_bw login --passwordenv BW_PASSWORD --raw --method=0 --code=123456 -- "$EMAIL"
expect_run "login with --method= and --code=" 0
[[ $OUT =~ ^[A-Za-z0-9+/]{86}==$ ]] || fail "login with the two-step pair printed no session key"
run_bw logout
expect_run "logout after the two-step login" 0
# An e-mail that looks like an option stays the e-mail: no API-key login.
BW_PASSWORD=$PASSWORD run_bw login --passwordenv BW_PASSWORD --raw -- --apikey
[[ $RC != 0 ]] || fail "an e-mail of --apikey signed in"
run_bw status
[[ $(json_field "$OUT" status) == unauthenticated ]] || fail "status after the refused login: $OUT"

kill "$SERVER_PID"
status=0
wait "$SERVER_PID" || status=$?
SERVER_PID=
[[ $status == 0 ]] || fail "the server's exit status on SIGTERM was $status"

# Every request was one the server knows: a 404 means this CLI version calls
# something new, which the server (and Vantle's tests) should learn about.
unknown=$(grep '"status": 404' "$SCRATCH/requests.jsonl" || true)
[[ -z $unknown ]] || fail "the CLI made requests the server does not know: $unknown"
grep -q '"path": "/api/sync' "$SCRATCH/requests.jsonl" || fail "the request log shows no sync"
echo "PASS: the bw CLI against the test server"
