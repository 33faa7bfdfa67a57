#!/usr/bin/python3
"""The floor of the speech-socket benchmark: Python's websockets client
(Debian's python3-websockets) doing the console's work against the same
peer, driven by lines on its input.

    speech_socket_floor.py URL

Connects, sends {"cmd": "start"}, prints "ready", then for each line:
  "rate N BYTES"  N binary frames of BYTES bytes sent back to back while
                  the peer's acks are read, until the N-th; prints "done"
  "rtt N BYTES"   N times one frame and its ack; prints "done"
"""
import asyncio, json, sys

import websockets


async def acks(ws, until):
    while True:
        message = await ws.recv()
        if isinstance(message, str):
            body = json.loads(message)
            if body.get("type") == "ack" and body["n"] >= until:
                return


async def main():
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    async with websockets.connect(sys.argv[1], max_size=None) as ws:
        await ws.send(json.dumps({"cmd": "start"}))
        # the peer reads nothing more until its start ping has its pong: frames
        # sent before then pile up in its queue until it stops reading at all
        while True:
            message = await ws.recv()
            if isinstance(message, str) and json.loads(message).get("type") == "pong":
                break
        sent = 0
        print("ready", flush=True)
        while line := await reader.readline():
            what, count, size = line.split()
            frame = b"\x55" * int(size)
            if what == b"rate":
                async def send_all(n):
                    for _ in range(n):
                        await ws.send(frame)
                await asyncio.gather(send_all(int(count)), acks(ws, sent + int(count)))
                sent += int(count)
            else:
                for _ in range(int(count)):
                    await ws.send(frame)
                    sent += 1
                    await acks(ws, sent)
            print("done", flush=True)


asyncio.run(main())
