#!/usr/bin/env python3
"""A scripted HTTPS server and CONNECT proxy for the differential tests.

The server answers every request on 127.0.0.1 (or --host) with the same bytes, sent
verbatim (so heads, framing and status lines may be as wrong as a case
needs), then closes. The proxy takes one CONNECT per connection and, as its
mode says, opens a tunnel to the server (whatever host was asked for, so
certificate names need no resolver) or answers with scripted bytes.

On start it prints "server=PORT proxy=PORT". The log gets one line per
event: "request <method> <target> sni=<name or ->" for the server and
"connect <head, escaped>" for the proxy. Every wait is bounded and the
process ends by itself after --lifetime seconds.

Answers (--answer):
  file:PATH           the file's bytes
  tiny-chunks:MIB     a chunked 200 of 1-byte chunks with long extensions,
                      MIB mebibytes in all, properly ended
  interim:N           N "100 Continue" heads, then a proper 200
  trailers:KIB        a chunked 200 whose trailers take KIB kibibytes
  big-body:MIB        a 200 with a Content-Length body of MIB mebibytes

Proxy modes (--proxy):
  tunnel              200, then a tunnel to the server
  lf                  the same with a head whose lines end in a bare LF
  auth:BASE64         a tunnel when the CONNECT carries "Proxy-Authorization:
                      Basic BASE64", else 407
  file:PATH           the file's bytes, then close
"""
import argparse
import os
import select
import socket
import ssl
import threading
import time

IO_TIMEOUT = 10.0

KEYS = (b'{"metadata":{"collectionType":"application/vnd.zephra.vornix.key+json",'
        b'"collectionTotal":1},"resources":[{"id":"00000000-0000-4000-8000-000000000001",'
        b'"name":"k1","type":"application/vnd.zephra.vornix.key+json",'
        b'"crn":"crn:v1:test:key:1","extractable":false}]}')


def log(args, line):
    with open(args.log, "a", encoding="utf-8", errors="backslashreplace") as f:
        f.write(line + "\n")


def escape(data):
    return data.decode("latin-1").encode("unicode_escape").decode("ascii")


def read_head(conn, limit=1 << 20, method=None):
    data = b""
    while b"\r\n\r\n" not in data and b"\n\n" not in data:
        if len(data) > limit:
            return None
        # Anything but the expected method (a TLS or SOCKS greeting) ends it.
        if method and not method.startswith(data[:len(method)]):
            return None
        chunk = conn.recv(1)
        if not chunk:
            return None
        data += chunk
    return data


def answer_parts(spec):
    """The answer's bytes, as pieces to send one after the other."""
    kind, _, param = spec.partition(":")
    if kind == "file":
        with open(param, "rb") as f:
            yield f.read()
    elif kind == "tiny-chunks":
        yield b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
        yield b"%x\r\n%s\r\n" % (len(KEYS), KEYS)
        unit = b"1;ext=" + b"e" * 100 + b"\r\n \r\n"
        block = unit * 512
        for _ in range(max(1, int(float(param) * (1 << 20)) // len(block))):
            yield block
        yield b"0\r\n\r\n"
    elif kind == "interim":
        yield b"HTTP/1.1 100 Continue\r\n\r\n" * int(param)
        yield b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n%s" % (len(KEYS), KEYS)
    elif kind == "trailers":
        yield b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n%x\r\n%s\r\n0\r\n" % (
            len(KEYS), KEYS)
        line = b"X-Trailer: " + b"t" * 1000 + b"\r\n"
        yield line * int(param)
        yield b"\r\n"
    elif kind == "big-body":
        size = int(float(param) * (1 << 20))
        yield b"HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % size
        block = b" " * 65536
        for _ in range(size // len(block)):
            yield block
        yield b" " * (size % len(block))
    else:
        raise SystemExit(f"unknown answer {spec}")


def serve(conn, args, context):
    sni = ["-"]

    def note_sni(sock, name, ctx):
        sni[0] = name or "-"

    context.sni_callback = note_sni
    try:
        conn.settimeout(IO_TIMEOUT)
        conn = context.wrap_socket(conn, server_side=True)
        head = read_head(conn)
        if head is None:
            return
        parts = head.split(b"\n", 1)[0].split(b" ")
        log(args, f"request {parts[0].decode('latin-1')} {escape(parts[1]) if len(parts) > 1 else '-'} "
                  f"sni={sni[0]}")
        for piece in answer_parts(args.answer):
            conn.sendall(piece)
        try:
            conn.unwrap()
        except (OSError, ssl.SSLError, ValueError):
            pass
    except (OSError, ssl.SSLError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def relay(a, b, deadline):
    a.setblocking(False)
    b.setblocking(False)
    while time.monotonic() < deadline:
        ready, _, _ = select.select([a, b], [], [], 1.0)
        for s in ready:
            other = b if s is a else a
            try:
                data = s.recv(65536)
            except BlockingIOError:
                continue
            if not data:
                return
            other.setblocking(True)
            other.sendall(data)
            other.setblocking(False)


def proxy(conn, args, server_port, deadline):
    try:
        conn.settimeout(IO_TIMEOUT)
        head = read_head(conn, method=b"CONNECT ")
        if head is None:
            return
        log(args, "connect " + escape(head))
        mode, _, param = args.proxy.partition(":")
        if mode == "file":
            with open(param, "rb") as f:
                conn.sendall(f.read())
            return
        if mode == "auth" and b"\r\nProxy-Authorization: Basic " + param.encode() + b"\r\n" not in head:
            conn.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\n"
                         b"Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n")
            return
        upstream = socket.create_connection((args.host, server_port), timeout=IO_TIMEOUT)
        if mode == "lf":
            conn.sendall(b"HTTP/1.1 200 Connection established\nVia: test\n\n")
        else:
            conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        relay(conn, upstream, deadline)
        upstream.close()
    except OSError:
        pass
    finally:
        conn.close()


def accept_loop(listener, handler, deadline):
    listener.settimeout(1.0)
    while time.monotonic() < deadline:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        except OSError:
            return
        threading.Thread(target=handler, args=(conn,), daemon=True).start()


def listen(host="127.0.0.1"):
    s = socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((host, 0))
    s.listen(64)
    return s


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--answer", default="file:/dev/null")
    parser.add_argument("--proxy", default="tunnel")
    parser.add_argument("--host", default="127.0.0.1", help="the server's address (::1 too)")
    parser.add_argument("--log", required=True)
    parser.add_argument("--lifetime", type=float, default=60)
    args = parser.parse_args()
    deadline = time.monotonic() + args.lifetime

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = listen(args.host)
    server_port = server.getsockname()[1]
    proxy_listener = listen()
    threading.Thread(target=accept_loop, daemon=True,
                     args=(server, lambda c: serve(c, args, context), deadline)).start()
    threading.Thread(target=accept_loop, daemon=True,
                     args=(proxy_listener, lambda c: proxy(c, args, server_port, deadline),
                           deadline)).start()
    open(args.log, "a").close()
    print(f"server={server_port} proxy={proxy_listener.getsockname()[1]}", flush=True)
    while time.monotonic() < deadline:
        time.sleep(min(0.5, max(0.0, deadline - time.monotonic())))
    os._exit(0)


if __name__ == "__main__":
    main()
