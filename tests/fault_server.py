#!/usr/bin/env python3
"""A scriptable misbehaving server for the fault-matrix tests.

It listens on two loopback ports, one playing the identity endpoint and one
the Vornix service, each with a behaviour of its own (below). On start it
prints one line, "identity=PORT service=PORT", and it logs every request it
reads to the request log, one line each: "<role> <method> <path> <field>",
where <field> is the refresh token a token request posted, or the
Authorization value of a service request. Only test tokens ever reach it.

Every wait is bounded: sockets time out, loops count, and the whole process
ends by itself after --lifetime seconds whatever its clients do.

Behaviours (--identity / --service):
  ok                  a proper answer: paired tokens AT<n>/RT<n>, or the keys
                      of --keys as a key collection
  delay:S             the proper answer after S seconds
  silent              finish the TLS handshake, read the request, never answer
  stall-tls           accept, never finish the TLS handshake
  no-accept           never accept: the listen queue is filled so that a new
                      connection attempt is not even answered
  trickle:MS          the proper answer, one byte every MS milliseconds,
                      behind a long header so that it lasts over a minute
  reset               read the request, then reset the connection
  eof                 read the request, then close without a word
  truncated           announce a 4096-byte body, send 100 bytes and close
  redirect            302 to /moved on the same port (logged if followed)
  answer:CODE:FILE    status CODE with FILE's bytes as body ("-": no body)
  huge:MIB            200, a valid answer padded to MIB mebibytes
  many-keys:MIB       200, a key collection of empty keys, MIB mebibytes
  deep:N              200, N nested JSON arrays
  long-header:KIB     the proper answer with one header of KIB kibibytes
  auth-error:CODE     status CODE, an error message quoting the
                      Authorization value the request carried
  form-error:CODE     status CODE, an error message quoting the posted
                      body as it came (form-encoded)
"""
import argparse
import json
import os
import socket
import ssl
import struct
import threading
import time

MAX_REQUEST = 1 << 20
IO_TIMEOUT = 5.0


class Role:
    def __init__(self, name, spec, args, deadline):
        self.name = name
        self.mode, _, self.param = spec.partition(":")
        self.args = args
        self.deadline = deadline
        self.counter = 0
        self.lock = threading.Lock()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.held = []

    def left(self):
        return max(0.0, self.deadline - time.monotonic())

    def start(self, context):
        if self.mode == "no-accept":
            # A backlog of 0 holds one pending connection; fill it (and the
            # slack the kernel allows) so later SYNs are dropped unanswered.
            self.listener.listen(0)
            for _ in range(4):
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                s.setblocking(False)
                try:
                    s.connect(("127.0.0.1", self.port))
                except (BlockingIOError, OSError):
                    pass
                self.held.append(s)
            return
        self.listener.listen(128)
        threading.Thread(target=self.accept_loop, args=(context,), daemon=True).start()

    def accept_loop(self, context):
        self.listener.settimeout(1.0)
        while self.left() > 0:
            try:
                conn, _ = self.listener.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn, context), daemon=True).start()

    # --- one connection -------------------------------------------------

    def serve(self, conn, context):
        try:
            conn.settimeout(IO_TIMEOUT)
            if self.mode == "stall-tls":
                self.hold(conn)
                return
            if context is not None:
                conn = context.wrap_socket(conn, server_side=True)
            request = read_request(conn)
            if request is None:
                return
            self.handle(conn, *request)
        except (OSError, ssl.SSLError):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass

    def hold(self, conn):
        """Keeps the connection open, reading and dropping whatever comes,
        until the client gives up or the lifetime ends."""
        conn.settimeout(1.0)
        while self.left() > 0:
            try:
                if not conn.recv(4096):
                    return
            except socket.timeout:
                continue

    def log(self, method, path, field):
        line = f"{self.name} {method} {path} {field}\n"
        with self.lock:
            with open(self.args.log, "a", encoding="utf-8", errors="backslashreplace") as f:
                f.write(line)

    def handle(self, conn, method, path, headers, body):
        if self.name == "identity":
            form = parse_form(body)
            self.log(method, path, form.get("refresh_token", "-"))
        else:
            self.log(method, path, headers.get("authorization", "-"))
        mode, param = self.mode, self.param
        if path.startswith("/moved"):
            send(conn, 200, b'{"moved": true}')
            return
        if mode == "delay":
            time.sleep(min(float(param), self.left()))
            mode = "ok"
        if mode == "ok":
            send(conn, 200, self.proper_answer(path))
        elif mode == "silent":
            self.hold(conn)
        elif mode == "trickle":
            pace = int(param) / 1000.0
            answer = head(200, self.proper_answer(path), [("X-Slow", "s" * 600)])
            for i in range(len(answer)):
                if self.left() <= 0:
                    return
                conn.sendall(answer[i:i + 1])
                time.sleep(pace)
        elif mode == "reset":
            # A zero linger time makes close() send a reset.
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
        elif mode == "eof":
            pass
        elif mode == "truncated":
            body = self.proper_answer(path)[:100]
            conn.sendall(head(200, b"", [], length=4096) + body)
        elif mode == "redirect":
            base = f"{'https' if self.args.cert else 'http'}://127.0.0.1:{self.port}"
            send(conn, 302, b"moved", [("Location", base + "/moved" + path)])
        elif mode == "answer":
            code, _, name = param.partition(":")
            data = b"" if name in ("", "-") else open(name, "rb").read()
            send(conn, int(code), data)
        elif mode == "huge":
            self.send_padded(conn, int(float(param) * (1 << 20)))
        elif mode == "many-keys":
            size = int(float(param) * (1 << 20))
            count = max(1, (size - 64) // 3)
            prefix = b'{"metadata":{"collectionTotal":%d},"resources":[' % count
            send_stream(conn, 200, prefix, b"{},", count, b"{}]}")
        elif mode == "deep":
            n = int(param)
            send(conn, 200, b"[" * n + b"]" * n)
        elif mode == "long-header":
            send(conn, 200, self.proper_answer(path), [("X-Filler", "f" * (int(param) * 1024))])
        elif mode == "auth-error":
            message = f"The token {headers.get('authorization', '')} is not valid"
            body = json.dumps({"metadata": {"collectionTotal": 1},
                               "resources": [{"errorMsg": message}]}).encode()
            send(conn, int(param), body)
        elif mode == "form-error":
            message = f"Cannot use {body.decode('latin-1')}"
            send(conn, int(param), json.dumps({"errorCode": "BXNIM0109E",
                                               "errorMessage": message}).encode())
        else:
            send(conn, 500, b"unknown fault mode")

    def proper_answer(self, path):
        if self.name == "identity":
            with self.lock:
                self.counter += 1
                n = self.counter
            return json.dumps({
                "access_token": f"AT{n}", "refresh_token": f"RT{n}", "token_type": "Bearer",
                "expires_in": 3600, "expiration": int(time.time()) + 3600, "scope": "vx"}).encode()
        keys = []
        if self.args.keys:
            with open(self.args.keys, encoding="utf-8", errors="surrogateescape") as f:
                names = json.load(f)
            for i, name in enumerate(names):
                keys.append({"id": f"00000000-0000-4000-8000-{i:012d}", "name": name,
                             "type": "application/vnd.zephra.vornix.key+json",
                             "crn": f"crn:v1:test:key:{i}", "extractable": False})
        return json.dumps({"metadata": {"collectionType": "application/vnd.zephra.vornix.key+json",
                                        "collectionTotal": len(keys)},
                           "resources": keys}).encode()

    def send_padded(self, conn, size):
        if self.name == "identity":
            prefix = b'{"access_token":"ATH","refresh_token":"RTH","token_type":"Bearer","pad":"'
        else:
            prefix = (b'{"metadata":{"collectionTotal":1},"resources":'
                      b'[{"id":"00000000-0000-4000-8000-000000000001","name":"big","pad":"')
        suffix = b'"}' if self.name == "identity" else b'"}]}'
        count = max(0, size - len(prefix) - len(suffix))
        send_stream(conn, 200, prefix, b"p", count, suffix)


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        if len(data) > MAX_REQUEST:
            return None
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
    head_bytes, _, body = data.partition(b"\r\n\r\n")
    lines = head_bytes.decode("latin-1").split("\r\n")
    parts = lines[0].split(" ")
    if len(parts) < 2:
        return None
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    length = min(int(headers.get("content-length", "0") or 0), MAX_REQUEST)
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return parts[0], parts[1], headers, body


def parse_form(body):
    from urllib.parse import parse_qs
    return {k: v[0] for k, v in parse_qs(body.decode("latin-1")).items()}


REASONS = {200: "OK", 201: "Created", 204: "No Content", 302: "Found", 400: "Bad Request",
           401: "Unauthorized", 404: "Not Found", 500: "Internal Server Error"}


def head(code, body, extra, length=None):
    lines = [f"HTTP/1.1 {code} {REASONS.get(code, 'Status')}",
             "Content-Type: application/json", "Connection: close"]
    if code != 204 and code != 304:
        lines.append(f"Content-Length: {len(body) if length is None else length}")
    lines += [f"{n}: {v}" for n, v in extra]
    data = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")
    return data if length is not None else data + (b"" if code in (204, 304) else body)


def send(conn, code, body, extra=()):
    conn.sendall(head(code, body, list(extra)))


def send_stream(conn, code, prefix, unit, count, suffix):
    total = len(prefix) + len(unit) * count + len(suffix)
    conn.sendall(head(code, b"", [], length=total) + prefix)
    block = unit * max(1, 65536 // len(unit))
    per_block = len(block) // len(unit)
    left = count
    while left > 0:
        n = min(per_block, left)
        conn.sendall(block[:n * len(unit)])
        left -= n
    conn.sendall(suffix)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--identity", default="ok")
    parser.add_argument("--service", default="ok")
    parser.add_argument("--cert", help="PEM certificate (TLS); plain HTTP without")
    parser.add_argument("--key", help="PEM key of --cert")
    parser.add_argument("--identity-cert", help="certificate of the identity port only")
    parser.add_argument("--identity-key")
    parser.add_argument("--service-cert", help="certificate of the service port only")
    parser.add_argument("--service-key")
    parser.add_argument("--keys", help="JSON list of key names for the service's answer")
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=float, default=180)
    args = parser.parse_args()

    deadline = time.monotonic() + args.lifetime
    roles = []
    for name, spec, cert, key in (("identity", args.identity, args.identity_cert, args.identity_key),
                                  ("service", args.service, args.service_cert, args.service_key)):
        cert, key = cert or args.cert, key or args.key
        context = None
        if cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
        role = Role(name, spec, args, deadline)
        role.start(context)
        roles.append(role)
    open(args.log, "a").close()
    print(f"identity={roles[0].port} service={roles[1].port}", flush=True)
    while time.monotonic() < deadline:
        time.sleep(min(1.0, max(0.0, deadline - time.monotonic())))
    os._exit(0)


if __name__ == "__main__":
    main()
