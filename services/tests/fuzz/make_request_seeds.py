#!/usr/bin/env python3
"""Seeds for the request reader's fuzz target: what a client sends on one
connection. Requests well formed, pipelined and chunked; bodies whose end a
strict server cannot be sure of (transfer codings it does not know, or not
ending in chunked, beside a Content-Length, in HTTP/1.0; lengths that
disagree), each followed by a request hidden in its body; a Host missing or
given twice; and JSON bodies nested far past the reader's cap, among them a
deep first member followed by another, the shape an ordered object copies
once per level when it grows.

usage: make_request_seeds.py OUT_DIR
"""
import os
import sys

HIDDEN = b"GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"


def request(method, path, lines=(), body=b"", version=b"1.1", host=True):
    head = method + b" " + path + b" HTTP/" + version + b"\r\n"
    if host:
        head += b"Host: 127.0.0.1\r\n"
    for line in lines:
        head += line + b"\r\n"
    return head + b"\r\n" + body


def with_length(body):
    return request(b"POST", b"/json", [b"Content-Length: " + str(len(body)).encode()], body)


def nested(levels, open_=b"[", close=b"]", middle=b""):
    return open_ * levels + middle + close * levels


def seeds():
    yield "get", request(b"GET", b"/healthz")
    yield "pipelined", request(b"GET", b"/healthz") + with_length(b'{"b":1,"a":[2]}') + HIDDEN
    yield "chunked", request(b"POST", b"/json", [b"Transfer-Encoding: Chunked"], b"4\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n\r\n") + HIDDEN
    yield "chunked-trailer", request(b"POST", b"/echo", [b"Transfer-Encoding: chunked"],
                                     b"3;x=y\r\nabc\r\n0\r\nX-Trail: t\r\n\r\n")
    yield "echo-over-limit", request(b"POST", b"/echo", [b"Content-Length: 5000"], b"e" * 5000)
    codings = {
        "te-unknown": [b"Transfer-Encoding: xchunked"],
        "te-gzip": [b"Transfer-Encoding: gzip"],
        "te-identity": [b"Transfer-Encoding: identity"],
        "te-chunked-then-identity": [b"Transfer-Encoding: chunked, identity"],
        "te-gzip-then-chunked": [b"Transfer-Encoding: gzip, chunked"],
        "te-two-lines": [b"Transfer-Encoding: gzip", b"Transfer-Encoding: chunked"],
        "te-chunked-twice": [b"Transfer-Encoding: chunked, chunked"],
        "te-empty": [b"Transfer-Encoding: "],
        "te-beside-length": [b"Transfer-Encoding: gzip", b"Content-Length: 0"],
        "length-beside-te": [b"Content-Length: 0", b"Transfer-Encoding: chunked"],
        "lengths-disagree": [b"Content-Length: 0", b"Content-Length: 5"],
    }
    for name, lines in codings.items():
        yield name, request(b"POST", b"/json", lines, HIDDEN)
    yield "te-http10", request(b"POST", b"/json", [b"Transfer-Encoding: chunked"], HIDDEN, version=b"1.0")
    yield "no-host", request(b"GET", b"/healthz", host=False) + HIDDEN
    yield "two-hosts", request(b"GET", b"/healthz", [b"Host: localhost"]) + HIDDEN
    yield "http10-no-host", request(b"GET", b"/healthz", version=b"1.0", host=False)
    levels = 100000
    yield "deep-first-member", with_length(b'{"a":' + nested(levels) + b',"b":1}')
    yield "deep-member-alone", with_length(b'{"a":' + nested(levels) + b"}")
    yield "deep-objects", with_length(nested(levels // 3, b'{"a":', b"}", b"1"))
    yield "at-the-cap", with_length(b'{"a":' + nested(127) + b',"b":1}') + HIDDEN
    yield "past-the-cap", with_length(b'{"a":' + nested(128) + b',"b":1}') + HIDDEN


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, data in seeds():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
