#!/usr/bin/python3
"""A small speech service over Python's websockets (Debian's python3-websockets),
as a peer written by nobody here, for the console's speech websockets.

    speech_peer.py [--tls CERT KEY]

Prints its port, then serves every path on 127.0.0.1:
  on connect          {"type": "ready", "path": the request's path and query}
  {"cmd": "start"}    {"type": "started", "persona": ...}, then a ping whose
                      pong is reported as {"type": "pong", "ms": ...} and one
                      binary frame
  {"cmd": "stop"}     {"type": "final", "frames": n, "bytes": n}
  {"action": "attach_session"}   {"event": "session_attached"}
  other text          {"type": "echo", "text": the text}
  binary              counted; with "ack" in the query each frame is
                      answered {"type": "ack", "n": n}, with "echo" in it
                      sent back as it came
"""
import asyncio, json, ssl, sys, time

import websockets


async def serve(ws, path):
    try:
        await converse(ws, path)
    except websockets.ConnectionClosed:
        pass  # the client may go at any time


async def converse(ws, path):
    frames = size = 0
    await ws.send(json.dumps({"type": "ready", "path": path}))
    async for message in ws:
        if isinstance(message, bytes):
            frames += 1
            size += len(message)
            if "ack" in path:
                await ws.send(json.dumps({"type": "ack", "n": frames}))
            if "echo" in path:
                await ws.send(message)
            continue
        try:
            request = json.loads(message)
        except ValueError:
            request = None
        if not isinstance(request, dict):
            await ws.send(json.dumps({"type": "echo", "text": message}))
        elif request.get("cmd") == "start":
            await ws.send(json.dumps({"type": "started", "persona": request.get("persona")}))
            sent = time.monotonic()
            pong = await ws.ping(b"peer-ping")
            await pong
            await ws.send(json.dumps({"type": "pong", "ms": (time.monotonic() - sent) * 1000}))
            await ws.send(b"\x01\x02")
        elif request.get("cmd") == "stop":
            await ws.send(json.dumps({"type": "final", "frames": frames, "bytes": size}))
        elif request.get("action") == "attach_session":
            await ws.send(json.dumps({"event": "session_attached"}))
        else:
            await ws.send(json.dumps({"type": "echo", "text": message}))


async def main():
    context = None
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
    async with websockets.serve(serve, "127.0.0.1", 0, ssl=context, max_size=None) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()


asyncio.run(main())
