#!/usr/bin/env python3
"""A client that floods a started speech websocket with audio as fast as
the service takes it, reading everything the service sends meanwhile, then
checks that the socket still recognises speech.

usage: speech_flood.py URL WAV PID MEBIBYTES asr|duplex

Sends {"cmd": "start"} after "ready"; on the duplex channel says the WAV
(mono PCM16 at 16 kHz, the words "coffee shop" in it) once and waits for
its "final", so the recogniser is loaded before the flood. Then the WAV
played backwards (loud, speech-like, and never those words), over and over
in frames of 32 KiB, until MEBIBYTES are sent or one frame has waited 2 s
to go out (the service stopped reading), and prints
  {"sent": bytes, "held_back": bool, "peak_before_kib": n, "peak_after_kib": n}
the peaks being the service's VmHWM before and after the flood. Then says
the WAV once more (after a "stop" and a new "start" on the recognition
channel, whose utterance the flood overran; on the duplex channel after a
pause, once the service has caught up, up to three times until a final has
"coffee" in it) and prints the final text as {"text": ...}.
"""
import array
import asyncio
import json
import socket
import sys
import urllib.parse

import websockets

FRAME = 32 * 1024
STALL = 2
WAIT = 180


def peak_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")


async def main(url, wav, pid, mebibytes, channel, seen):
    with open(wav, "rb") as f:
        pcm = f.read()[44:]
    messages = asyncio.Queue()

    # A small send buffer: what the flood leaves queued in the kernel is
    # heard before the sentence, and heard at the recogniser's pace.
    address = urllib.parse.urlparse(url)
    sock = socket.socket()
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 64 * 1024)
    sock.connect((address.hostname, address.port))
    async with websockets.connect(url, sock=sock, max_size=None, ping_interval=None) as ws:
        async def read():
            try:
                async for message in ws:
                    if isinstance(message, str):
                        await messages.put(json.loads(message))
            finally:
                await messages.put(None)

        async def until(kind, words="", field="text"):
            while True:
                message = await messages.get()
                if message is None:
                    raise RuntimeError(f"the connection ended while waiting for {kind}")
                if message.get("type") in ("final", "error", "started"):
                    seen.append(message)  # for the report when what is waited for does not come
                if message.get("type") == kind and words in message.get(field, ""):
                    return message

        async def say():
            # in 200 ms frames as the page sends them; the duplex channel
            # finds the utterance by the pauses around it
            pause = [b"\0" * 32000] if channel == "duplex" else []
            for part in pause + [pcm[at:at + 6400] for at in range(0, len(pcm), 6400)] + pause:
                await ws.send(part)

        reader = asyncio.create_task(read())
        await asyncio.wait_for(until("ready"), WAIT)
        await ws.send(json.dumps({"cmd": "start"}))
        await asyncio.wait_for(until("started"), WAIT)
        if channel == "duplex":
            await say()
            await asyncio.wait_for(until("final", "coffee"), WAIT)
        peak_before = peak_kib(pid)

        backwards = array.array("h", pcm)
        backwards.reverse()
        looped = backwards.tobytes() * (FRAME // len(pcm) + 2)
        sent, held_back = 0, False
        while sent < mebibytes << 20:
            at = sent % len(pcm)
            try:
                await asyncio.wait_for(ws.send(looped[at:at + FRAME]), STALL)
            except asyncio.TimeoutError:
                held_back = True
                break
            sent += FRAME
        print(json.dumps({"sent": sent, "held_back": held_back, "peak_before_kib": peak_before,
                          "peak_after_kib": peak_kib(pid)}), flush=True)

        if channel == "asr":
            await ws.send(json.dumps({"cmd": "stop"}))
            await ws.send(json.dumps({"cmd": "start"}))
            await asyncio.wait_for(until("started"), WAIT)  # every final before it is the flood's
            await say()
            await ws.send(json.dumps({"cmd": "stop"}))
            final = await asyncio.wait_for(until("final"), WAIT)
        else:
            # A pause ends the flood's utterance, and a second "start" (an
            # error, answered in turn) shows when the service has caught up.
            # The flood's last utterance may still wait for its recogniser
            # then, its final still to come, and an utterance begun meanwhile
            # runs into it: the sentence gets up to three goes, each after
            # the next final.
            await ws.send(b"\0" * 32000)
            await ws.send(json.dumps({"cmd": "start"}))
            await asyncio.wait_for(until("error", "已经开始了", "message"), WAIT)
            for _ in range(3):
                await say()
                final = await asyncio.wait_for(until("final"), WAIT)
                if "coffee" in final["text"]:
                    break
        print(json.dumps({"text": final["text"]}), flush=True)
        reader.cancel()


if __name__ == "__main__":
    if len(sys.argv) != 6 or sys.argv[5] not in ("asr", "duplex"):
        sys.exit(__doc__)
    SEEN = []
    try:
        asyncio.run(main(sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], SEEN))
    except Exception:
        print("speech_flood: the last messages:", json.dumps(SEEN[-12:], ensure_ascii=False), file=sys.stderr)
        raise
