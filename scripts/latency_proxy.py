#!/usr/bin/env python3
"""A loopback TCP proxy that puts a fixed network delay between its clients
and one upstream port, for benchmarks.

    latency_proxy.py --upstream PORT --delay-ms D [--lifetime S]

It listens on a free 127.0.0.1 port and prints "port=N". Every chunk read
in either direction is delivered D milliseconds after it was read (chunks
keep their order), so one round trip costs 2 D. A connection's first bytes
to the upstream also wait for the TCP handshake a real network would make
(one round trip after the client connected), and a close travels with the
same delay. Loopback only; it ends by itself after --lifetime seconds.
"""
import argparse
import asyncio
import socket


async def pump(reader, writer, delay, not_before):
    """Copies `reader` to `writer`, each chunk `delay` seconds after it was
    read and never before the loop time `not_before`."""
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def deliver():
        while True:
            when, chunk = await queue.get()
            wait = when - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if chunk is None:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(chunk)
            await writer.drain()

    delivery = asyncio.create_task(deliver())
    try:
        while True:
            chunk = await reader.read(65536)
            queue.put_nowait((max(loop.time() + delay, not_before), chunk or None))
            if not chunk:
                break
        await delivery
    except (ConnectionError, OSError):
        delivery.cancel()


async def handle(client_reader, client_writer, upstream, delay):
    loop = asyncio.get_running_loop()
    accepted = loop.time()
    try:
        up_reader, up_writer = await asyncio.open_connection("127.0.0.1", upstream)
    except OSError:
        client_writer.close()
        return
    for w in (client_writer, up_writer):
        w.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    # The client's first bytes could leave only once the handshake's
    # SYN-ACK had come back: one round trip after the connect.
    await asyncio.gather(pump(client_reader, up_writer, delay, accepted + 3 * delay),
                         pump(up_reader, client_writer, delay, 0), return_exceptions=True)
    for w in (client_writer, up_writer):
        w.close()


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--upstream", type=int, required=True)
    parser.add_argument("--delay-ms", type=float, required=True, help="one-way delay")
    parser.add_argument("--lifetime", type=float, default=1800)
    args = parser.parse_args()
    delay = args.delay_ms / 1000.0
    server = await asyncio.start_server(
        lambda r, w: handle(r, w, args.upstream, delay), "127.0.0.1", 0)
    print(f"port={server.sockets[0].getsockname()[1]}", flush=True)
    async with server:
        await asyncio.sleep(args.lifetime)


if __name__ == "__main__":
    asyncio.run(main())
