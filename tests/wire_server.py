#!/usr/bin/env python3
"""Two loopback TLS servers, identity and service, that write down what
happens on the wire and in what order.

On start it prints "identity=PORT service=PORT". Each event is one line of
the event log, in the order the events happened across both servers:
  identity accept | identity request <hex> | identity answered
  service accept | service handshake | service first-byte
  service request <hex> | service closed <n>   (n bytes the client sent)
where <hex> is every byte of the request as it arrived. The identity server
answers a token request after --identity-delay seconds, with fresh tokens or
(--identity-status other than 200) with that status and an error body; the
service answers an empty key collection. --tls12-only keeps both servers
at TLS 1.2.

Every wait is bounded: sockets time out and the process ends by itself after
--lifetime seconds.
"""
import argparse
import json
import socket
import ssl
import threading
import time

IO_TIMEOUT = 10.0


class Log:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def write(self, line):
        with self.lock:
            with open(self.path, "a", encoding="ascii") as f:
                f.write(line + "\n")


def read_request(conn, on_first_byte):
    """The request's bytes: its head and the body its Content-Length
    announces; what came before the end when the client closed early."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        if not data:
            on_first_byte()
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
        body += chunk
    return data


def answer(code, body):
    reason = {200: "OK", 400: "Bad Request", 401: "Unauthorized"}.get(code, "Status")
    return (f"HTTP/1.1 {code} {reason}\r\nContent-Type: application/json\r\n"
            f"Connection: close\r\nContent-Length: {len(body)}\r\n\r\n").encode() + body


def serve(role, conn, context, log, args):
    try:
        conn.settimeout(IO_TIMEOUT)
        log.write(f"{role} accept")
        conn = context.wrap_socket(conn, server_side=True)
        if role == "service":
            log.write("service handshake")
        data = read_request(conn, lambda: log.write(f"{role} first-byte")
                            if role == "service" else None)
        if b"\r\n\r\n" not in data:
            log.write(f"{role} closed {len(data)}")
            return
        log.write(f"{role} request {data.hex()}")
        if role == "identity":
            time.sleep(args.identity_delay)
            if args.identity_status == 200:
                body = json.dumps({"access_token": "AT1", "refresh_token": "RT1",
                                   "token_type": "Bearer", "expires_in": 3600,
                                   "expiration": int(time.time()) + 3600}).encode()
            else:
                body = json.dumps({"errorCode": "BXNIM0407E",
                                   "errorMessage": "Provided refresh token is invalid"}).encode()
            conn.sendall(answer(args.identity_status, body))
            log.write("identity answered")
        else:
            conn.sendall(answer(200, b'{"metadata":{"collectionTotal":0},"resources":[]}'))
            # Whatever else the client sends before it closes is counted.
            rest = 0
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                rest += len(chunk)
            log.write(f"service closed {len(data) + rest}")
    except (OSError, ssl.SSLError) as e:
        log.write(f"{role} error {type(e).__name__}")
    finally:
        try:
            conn.close()
        except OSError:
            pass


def listen(role, context, log, args, deadline):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.settimeout(1.0)

    def loop():
        while time.monotonic() < deadline:
            try:
                conn, _ = listener.accept()
            except socket.timeout:
                continue
            threading.Thread(target=serve, args=(role, conn, context, log, args),
                             daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()
    return listener.getsockname()[1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--identity-delay", type=float, default=0)
    parser.add_argument("--identity-status", type=int, default=200)
    parser.add_argument("--lifetime", type=float, default=60)
    parser.add_argument("--tls12-only", action="store_true", help="offer TLS 1.2 alone")
    args = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    # The client closes an unused connection without a TLS close: that is
    # its end, not a fault.
    context.options |= ssl.OP_IGNORE_UNEXPECTED_EOF
    if args.tls12_only:
        context.maximum_version = ssl.TLSVersion.TLSv1_2
    log = Log(args.log)
    deadline = time.monotonic() + args.lifetime
    identity = listen("identity", context, log, args, deadline)
    service = listen("service", context, log, args, deadline)
    print(f"identity={identity} service={service}", flush=True)
    while time.monotonic() < deadline:
        time.sleep(0.2)


if __name__ == "__main__":
    main()
