#!/usr/bin/env python3
"""A TCP forwarder that models one home line: every byte sent to the
clients, over all connections together, passes one token bucket of RATE
bytes per second. TLS passes through untouched.

usage: rate_limited_proxy.py LISTEN_PORT TARGET_PORT RATE  (127.0.0.1 both)
"""
import asyncio
import sys
import time

CHUNK = 64 * 1024


class Line:
    """The shared bucket: at most `rate` bytes per second, bursts of 64 KiB."""

    def __init__(self, rate):
        self.rate = rate
        self.next_free = time.monotonic()
        self.lock = asyncio.Lock()

    async def take(self, size):
        async with self.lock:
            now = time.monotonic()
            start = max(now, self.next_free)
            self.next_free = start + size / self.rate
            delay = self.next_free - now - CHUNK / self.rate
        if delay > 0:
            await asyncio.sleep(delay)


async def pump(reader, writer, line):
    try:
        while True:
            data = await reader.read(CHUNK)
            if not data:
                break
            if line is not None:
                await line.take(len(data))
            writer.write(data)
            await writer.drain()
    except (ConnectionError, asyncio.CancelledError):
        pass
    finally:
        try:
            writer.close()
        except Exception:
            pass


async def main():
    listen_port, target_port, rate = int(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
    line = Line(rate)

    async def serve(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, server_writer, None),
                             pump(server_reader, client_writer, line))

    server = await asyncio.start_server(serve, "127.0.0.1", listen_port)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
