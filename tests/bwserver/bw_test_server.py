#!/usr/bin/python3
"""A loopback Bitwarden server for tests: just enough of the identity and API
endpoints for the real `bw` CLI (2026.6.0) to log in with an API key or a
master password, unlock, sync and list one account's items.

  bw_test_server.py --tls-dir DIR --portfile FILE --account ACCOUNT.json
                    [--items ITEMS.json] [--log FILE] [--port N] [--hang]

It listens with HTTPS on 127.0.0.1 (the CLI refuses plain HTTP) on an
ephemeral port, written to --portfile once it accepts connections. The TLS
files are made afresh in --tls-dir on every start: ca.pem is the throw-away
authority to give the CLI as NODE_EXTRA_CA_CERTS; server.pem and server.key
are the certificate for IP 127.0.0.1 and its key.

ACCOUNT.json: {"email", "master_password", "client_id": "user.<uuid>",
  "client_secret", "kdf_iterations" (default 5000), "name" (optional)}.
ITEMS.json: a list of plain items, encrypted here with the account's user
  key: {"name", "type" (1 login, 2 secure note, 3 card, 4 identity), "notes",
  "favorite", "id" (optional: otherwise derived from the name), "fields":
  [{"name", "value", "type"}], and "login" {"username", "password", "totp",
  "uris": [{"uri"}]} / "secureNote" {"type": 0} / "card" {"cardholderName",
  "brand", "number", "expMonth", "expYear", "code"} / "identity" {"title",
  "firstName", ..., "email", "phone"}}: the API's own field names.

The user key, user id and security stamp derive from the account alone, so a
server restarted with the same account serves a CLI that logged in to the
one before (on the same --port). Bearer tokens are not checked: this server
exists to feed the real CLI, not to test a server.

--log gets one JSON line per request: {"method", "path", "status"}; bodies
are never logged. Any other request is answered 404 (and logged).
--hang accepts connections and never answers them. SIGTERM or SIGINT stops
the server with exit status 0.
"""
import argparse
import base64
import hashlib
import hmac
import ipaddress
import json
import os
import signal
import socket
import ssl
import sys
import threading
import time
import uuid
from datetime import datetime, timedelta, timezone
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

from cryptography import x509
from cryptography.hazmat.primitives import hashes, padding, serialization
from cryptography.hazmat.primitives.asymmetric import ec, rsa
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.x509.oid import ExtendedKeyUsageOID, NameOID

DEFAULT_ITERATIONS = 5000
ITEM_DATE = "2024-01-01T00:00:00.000Z"
ITEM_ID_NAMESPACE = uuid.UUID("6f0f3d2e-8a55-4c1e-9b1e-2c7a4b0d5e11")
PASSWORD_REJECTED = "Username or password is incorrect. Try again."


def b64(data):
    return base64.b64encode(data).decode("ascii")


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode("ascii")


# ---------------------------------------------------------------- vault crypto

def master_key(password, email, iterations):
    salt = email.strip().lower().encode("utf-8")
    return hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), salt, iterations, 32)


def master_password_hash(key, password):
    """What the CLI sends as the password of a password grant."""
    return b64(hashlib.pbkdf2_hmac("sha256", key, password.encode("utf-8"), 1, 32))


def hkdf_expand_32(prk, info):
    return hmac.new(prk, info + b"\x01", hashlib.sha256).digest()


def stretched_master_key(key):
    """The 64-byte encryption + MAC key that wraps the user key."""
    return hkdf_expand_32(key, b"enc") + hkdf_expand_32(key, b"mac")


def enc_string(key, plaintext):
    """A type-2 EncString (AES-256-CBC + HMAC-SHA256) of bytes, with a 64-byte key."""
    iv = os.urandom(16)
    padder = padding.PKCS7(128).padder()
    padded = padder.update(plaintext) + padder.finalize()
    encryptor = Cipher(algorithms.AES(key[:32]), modes.CBC(iv)).encryptor()
    ciphertext = encryptor.update(padded) + encryptor.finalize()
    mac = hmac.new(key[32:], iv + ciphertext, hashlib.sha256).digest()
    return f"2.{b64(iv)}|{b64(ciphertext)}|{b64(mac)}"


def encrypt_text(key, text):
    return None if text is None else enc_string(key, text.encode("utf-8"))


# ------------------------------------------------------------------------- TLS

def _name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def _certificate(subject, issuer, public_key, signing_key, extensions):
    now = datetime.now(timezone.utc)
    builder = (x509.CertificateBuilder()
               .subject_name(subject).issuer_name(issuer).public_key(public_key)
               .serial_number(x509.random_serial_number())
               .not_valid_before(now - timedelta(hours=1))
               .not_valid_after(now + timedelta(days=2)))
    for extension, critical in extensions:
        builder = builder.add_extension(extension, critical=critical)
    return builder.sign(signing_key, hashes.SHA256())


def _write_pem(path, data):
    with open(path, "wb") as out:
        out.write(data)


def write_tls_files(tls_dir):
    """A fresh CA and a server certificate for IP 127.0.0.1 signed by it.
    Returns the paths of the server certificate and key."""
    os.makedirs(tls_dir, exist_ok=True)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = _name("Vantle test CA")
    ca_cert = _certificate(ca_name, ca_name, ca_key.public_key(), ca_key, [
        (x509.BasicConstraints(ca=True, path_length=0), True),
        (x509.KeyUsage(digital_signature=False, content_commitment=False, key_encipherment=False,
                       data_encipherment=False, key_agreement=False, key_cert_sign=True,
                       crl_sign=True, encipher_only=False, decipher_only=False), True),
    ])
    server_key = ec.generate_private_key(ec.SECP256R1())
    server_cert = _certificate(_name("127.0.0.1"), ca_name, server_key.public_key(), ca_key, [
        (x509.BasicConstraints(ca=False, path_length=None), True),
        (x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]), False),
        (x509.ExtendedKeyUsage([ExtendedKeyUsageOID.SERVER_AUTH]), False),
    ])
    pem = serialization.Encoding.PEM
    cert_path = os.path.join(tls_dir, "server.pem")
    key_path = os.path.join(tls_dir, "server.key")
    _write_pem(os.path.join(tls_dir, "ca.pem"), ca_cert.public_bytes(pem))
    _write_pem(cert_path, server_cert.public_bytes(pem))
    _write_pem(key_path, server_key.private_bytes(pem, serialization.PrivateFormat.PKCS8,
                                                  serialization.NoEncryption()))
    return cert_path, key_path


# --------------------------------------------------------------------- account

class Account:
    """The account's credentials and keys, and its items encrypted with them."""

    def __init__(self, fields, items):
        self.email = fields["email"]
        self.name = fields.get("name", "Test User")
        self.client_id = fields["client_id"]
        self.client_secret = fields["client_secret"]
        self.iterations = int(fields.get("kdf_iterations", DEFAULT_ITERATIONS))
        self.user_id = self.client_id.removeprefix("user.")
        seed = fields["client_secret"].encode("utf-8")
        self.user_key = hmac.new(seed, b"user key", hashlib.sha512).digest()
        self.security_stamp = str(uuid.UUID(bytes=hmac.new(seed, b"stamp", hashlib.sha256).digest()[:16]))
        key = master_key(fields["master_password"], self.email, self.iterations)
        self.password_hash = master_password_hash(key, fields["master_password"])
        self.wrapped_user_key = enc_string(stretched_master_key(key), self.user_key)
        private_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
        self.public_key = b64(private_key.public_key().public_bytes(
            serialization.Encoding.DER, serialization.PublicFormat.SubjectPublicKeyInfo))
        self.wrapped_private_key = enc_string(self.user_key, private_key.private_bytes(
            serialization.Encoding.DER, serialization.PrivateFormat.PKCS8,
            serialization.NoEncryption()))
        self.ciphers = [encrypt_item(self.user_key, item) for item in items]

    def salt(self):
        return self.email.strip().lower()

    def account_keys(self):
        return {"publicKeyEncryptionKeyPair": {"wrappedPrivateKey": self.wrapped_private_key,
                                               "publicKey": self.public_key,
                                               "signedPublicKey": None},
                "signatureKeyPair": None, "securityState": None}


def encrypt_strings(key, plain):
    """Every string value encrypted; numbers, booleans and nulls as they are."""
    return {name: encrypt_text(key, value) if isinstance(value, str) else value
            for name, value in plain.items()}


def encrypt_login(key, login):
    encrypted = encrypt_strings(key, {name: value for name, value in login.items() if name != "uris"})
    encrypted.setdefault("totp", None)
    encrypted["uris"] = [{"uri": encrypt_text(key, entry["uri"]),
                          "uriChecksum": encrypt_text(key, b64(hashlib.sha256(entry["uri"].encode("utf-8")).digest())),
                          "match": entry.get("match")}
                         for entry in login.get("uris", [])]
    encrypted["fido2Credentials"] = []
    encrypted["passwordRevisionDate"] = None
    return encrypted


def encrypt_item(key, item):
    """A cipher as /api/sync sends it, from a plain item of the fixture."""
    item_id = item.get("id") or str(uuid.uuid5(ITEM_ID_NAMESPACE, item["name"]))
    login = item.get("login")
    return {
        "object": "cipherDetails", "id": item_id, "organizationId": None, "folderId": None,
        "type": item["type"], "name": encrypt_text(key, item["name"]),
        "notes": encrypt_text(key, item.get("notes")), "favorite": item.get("favorite", False),
        "edit": True, "viewPassword": True, "organizationUseTotp": False,
        "permissions": {"delete": True, "restore": True},
        "revisionDate": ITEM_DATE, "creationDate": ITEM_DATE, "deletedDate": None,
        "collectionIds": [], "reprompt": 0, "key": None,
        "login": encrypt_login(key, login) if login is not None else None,
        "card": encrypt_strings(key, item["card"]) if "card" in item else None,
        "identity": encrypt_strings(key, item["identity"]) if "identity" in item else None,
        "secureNote": item.get("secureNote"),
        "fields": [{"name": encrypt_text(key, field["name"]), "value": encrypt_text(key, field.get("value")),
                    "type": field.get("type", 0), "linkedId": None}
                   for field in item.get("fields", [])],
        "passwordHistory": None, "attachments": None,
    }


# ------------------------------------------------------------------- responses

class Tokens:
    """Access tokens (unsigned-in-practice JWTs: the CLI only decodes them)
    and the refresh tokens this server has handed out."""

    def __init__(self):
        self.secret = os.urandom(32)
        self.refresh_tokens = set()
        self.lock = threading.Lock()

    def access_token(self, account, device):
        now = int(time.time())
        header = {"alg": "HS256", "typ": "JWT"}
        claims = {"nbf": now, "iat": now, "exp": now + 3600, "iss": "https://127.0.0.1/identity",
                  "sub": account.user_id, "premium": False, "name": account.name,
                  "email": account.email, "email_verified": True, "sstamp": account.security_stamp,
                  "device": device, "scope": ["api", "offline_access"], "amr": ["Application"],
                  "jti": uuid.uuid4().hex}
        signed = b64url(json.dumps(header).encode()) + "." + b64url(json.dumps(claims).encode())
        signature = hmac.new(self.secret, signed.encode("ascii"), hashlib.sha256).digest()
        return signed + "." + b64url(signature)

    def new_refresh_token(self):
        token = b64url(os.urandom(32))
        with self.lock:
            self.refresh_tokens.add(token)
        return token

    def knows_refresh_token(self, token):
        with self.lock:
            return token in self.refresh_tokens


def kdf_fields(account):
    return {"Kdf": 0, "KdfIterations": account.iterations, "KdfMemory": None, "KdfParallelism": None}


def master_password_unlock(account, pascal):
    unlock = {"Kdf": {"KdfType": 0, "Iterations": account.iterations, "Memory": None, "Parallelism": None},
              "MasterKeyEncryptedUserKey": account.wrapped_user_key, "Salt": account.salt()}
    return unlock if pascal else camel_case(unlock)


def camel_case(value):
    if isinstance(value, dict):
        return {name[0].lower() + name[1:]: camel_case(inner) for name, inner in value.items()}
    return value


def token_response(account, tokens, form, with_refresh_token):
    body = {"access_token": tokens.access_token(account, form.get("deviceIdentifier", "")),
            "expires_in": 3600, "token_type": "Bearer", "scope": form.get("scope", "api"),
            "Key": account.wrapped_user_key, "PrivateKey": account.wrapped_private_key,
            "AccountKeys": account.account_keys(),
            "ResetMasterPassword": False, "ForcePasswordReset": False, "ApiUseKeyConnector": False,
            "UserDecryptionOptions": {"HasMasterPassword": True, "Object": "userDecryptionOptions",
                                      "MasterPasswordUnlock": master_password_unlock(account, True)},
            **kdf_fields(account)}
    if with_refresh_token:
        body["refresh_token"] = tokens.new_refresh_token()
    return body


def token_error(form, account, tokens):
    """None when the grant's credentials are right, else the error body."""
    grant = form.get("grant_type")
    if grant == "client_credentials":
        if form.get("client_id") == account.client_id and form.get("client_secret") == account.client_secret:
            return None
        return {"error": "invalid_client"}
    if grant == "password":
        if (form.get("username", "").strip().lower() == account.salt()
                and form.get("password") == account.password_hash):
            return None
        return {"error": "invalid_grant", "error_description": "invalid_username_or_password",
                "ErrorModel": {"Message": PASSWORD_REJECTED, "Object": "error"}}
    if grant == "refresh_token":
        return None if tokens.knows_refresh_token(form.get("refresh_token")) else {"error": "invalid_grant"}
    return {"error": "unsupported_grant_type"}


def prelogin_response(account, request_email):
    """The 2026.6 shape (kdf, kdfIterations) and the later one (kdfSettings, salt) together."""
    return {"kdf": 0, "kdfIterations": account.iterations, "kdfMemory": None, "kdfParallelism": None,
            "kdfSettings": {"kdfType": 0, "iterations": account.iterations, "memory": None,
                            "parallelism": None},
            "salt": (request_email or account.email).strip().lower()}


def sync_response(account):
    profile = {"object": "profile", "id": account.user_id, "name": account.name, "email": account.email,
               "emailVerified": True, "premium": False, "premiumFromOrganization": False,
               "culture": "en-US", "twoFactorEnabled": False, "key": account.wrapped_user_key,
               "privateKey": account.wrapped_private_key, "accountKeys": account.account_keys(),
               "securityStamp": account.security_stamp, "forcePasswordReset": False,
               "usesKeyConnector": False, "verifyDevices": False, "avatarColor": None,
               "creationDate": ITEM_DATE, "organizations": [], "providers": [],
               "providerOrganizations": []}
    return {"object": "sync", "profile": profile, "folders": [], "collections": [], "policies": [],
            "sends": [], "ciphers": account.ciphers,
            "domains": {"object": "domains", "equivalentDomains": [], "globalEquivalentDomains": []},
            "userDecryption": {"masterPasswordUnlock": master_password_unlock(account, False)}}


CONFIG_RESPONSE = {"object": "config", "version": "2025.1.0", "gitHash": "0000000",
                   "server": None, "featureStates": {}}


# ---------------------------------------------------------------------- server

class RequestLog:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8") if path else None
        self.lock = threading.Lock()

    def write(self, method, path, status):
        if self.file is None:
            return
        with self.lock:
            self.file.write(json.dumps({"method": method, "path": path, "status": status}) + "\n")
            self.file.flush()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "vantle-bw-test-server"
    # Set on the class by serve(): the account, the tokens, the request log.
    account = tokens = request_log = None

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    def do_PUT(self):
        self.dispatch()

    def do_DELETE(self):
        self.dispatch()

    def log_message(self, format, *args):
        pass  # the request log is ours, without bodies

    def dispatch(self):
        body = self.read_body()
        route = urlsplit(self.path).path
        status, answer = self.answer(self.command, route, body)
        self.request_log.write(self.command, self.path, status)
        self.send_json(status, answer)

    def answer(self, method, route, body):
        account = self.account
        if method == "POST" and route == "/identity/connect/token":
            form = {name: values[0] for name, values in parse_qs(body.decode("utf-8")).items()}
            error = token_error(form, account, self.tokens)
            if error is not None:
                return 400, error
            return 200, token_response(account, self.tokens, form, form["grant_type"] != "client_credentials")
        if method == "POST" and route in ("/identity/accounts/prelogin", "/identity/accounts/prelogin/password"):
            return 200, prelogin_response(account, json_field(body, "email"))
        if method == "GET" and route == "/api/config":
            return 200, CONFIG_RESPONSE
        if method == "GET" and route == "/api/sync":
            return 200, sync_response(account)
        if method == "GET" and route == "/api/accounts/revision-date":
            return 200, int(time.time() * 1000)
        return 404, {"message": "Not found.", "object": "error"}

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send_json(self, status, answer):
        data = json.dumps(answer).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def json_field(body, name):
    try:
        value = json.loads(body or b"{}")
    except ValueError:
        return None
    return value.get(name) if isinstance(value, dict) else None


def write_port(portfile, port):
    """Atomically, so that a reader never sees half a number."""
    partial = portfile + ".partial"
    with open(partial, "w", encoding="ascii") as out:
        out.write(f"{port}\n")
    os.replace(partial, portfile)


def tls_context(tls_dir):
    cert_path, key_path = write_tls_files(tls_dir)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_path, key_path)
    return context


def serve(args, context):
    with open(args.account, encoding="utf-8") as source:
        account_fields = json.load(source)
    items = []
    if args.items:
        with open(args.items, encoding="utf-8") as source:
            items = json.load(source)
    Handler.account = Account(account_fields, items)
    Handler.tokens = Tokens()
    Handler.request_log = RequestLog(args.log)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    # The handshake happens in the request's thread, not in accept(), so one
    # silent client cannot stop the others from being served.
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    write_port(args.portfile, server.server_address[1])
    try:
        server.serve_forever()
    finally:
        server.server_close()


def hang(args):
    """Accepts connections and holds them open without a word. The TLS files
    are written all the same, so that the client is set up as for a server
    that answers."""
    write_tls_files(args.tls_dir)
    listener = socket.create_server(("127.0.0.1", args.port))
    write_port(args.portfile, listener.getsockname()[1])
    held = []
    while True:
        connection, _ = listener.accept()
        held.append(connection)


def stop_on_signal(signum, frame):
    raise SystemExit(0)


def parse_args(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tls-dir", required=True)
    parser.add_argument("--portfile", required=True)
    parser.add_argument("--account", required=True)
    parser.add_argument("--items")
    parser.add_argument("--log")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--hang", action="store_true")
    return parser.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    signal.signal(signal.SIGTERM, stop_on_signal)
    signal.signal(signal.SIGINT, stop_on_signal)
    if args.hang:
        hang(args)
    else:
        serve(args, tls_context(args.tls_dir))


if __name__ == "__main__":
    main(sys.argv[1:])
