#!/usr/bin/env python3
"""A small HTTP/1.0 server for tests that needs to misbehave on request.

Prints "PORT <n>" on its first line once it listens on 127.0.0.1. Paths:
  /bytes?size=N[&length=L|&nolength=1]  N pattern bytes, Content-Length L (default N) or none
  /stall?size=N&length=L[&etag=T]       headers (ETag T when given), N bytes, then silence
                                        (connection held open)
  /slow?size=N&seconds=S                 half of N bytes, a pause of S seconds, the rest
  /status?code=C&body=TEXT              status C with TEXT as body and a correct length
  /redirect?n=K&to=PATH                 K redirects (302) in a chain, then PATH
  /echo                                 the request line, the headers, an empty line, the body
  /empty                                200 with Content-Length 0
  /ranged?size=N[&seed=S][&etag=T]      N bytes (the pattern turned by S) with ETag T (none when
                                        empty); honours "Range: bytes=A-" but ignores If-Range,
                                        as a careless server does
  /endless[?length=L]                   pattern bytes without end, as fast as they go, until
                                        the client leaves (Content-Length L when given)
  /trickle[?length=L]                   one pattern byte every 0.2 seconds without end
                                        (Content-Length L when given)
With --cert and --key it speaks TLS.
"""
import argparse
import http.server
import ssl
import sys
import time
import urllib.parse


def pattern(size, seed=0):
    block = bytes((i + seed) % 256 for i in range(256))
    return (block * (size // 256 + 1))[:size]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def query(self):
        parsed = urllib.parse.urlsplit(self.path)
        return parsed.path, {k: v[-1] for k, v in urllib.parse.parse_qs(parsed.query).items()}

    def send_body(self, code, body, length=None, headers=()):
        self.send_response(code)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        self.handle_any(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.handle_any(self.rfile.read(length))

    def handle_any(self, body):
        path, q = self.query()
        if path == "/bytes":
            size = int(q.get("size", "0"))
            length = None if q.get("nolength") else int(q.get("length", size))
            self.send_body(200, pattern(size), length)
        elif path == "/stall":
            size = int(q.get("size", "1000"))
            etag = q.get("etag", "")
            headers = [("ETag", '"%s"' % etag)] if etag else []
            self.send_body(200, pattern(size), int(q.get("length", size * 10)), headers)
            time.sleep(float(q.get("seconds", "30")))
        elif path == "/slow":
            data = pattern(int(q.get("size", "1000")))
            half = len(data) // 2
            self.send_body(200, data[:half], len(data))
            time.sleep(float(q.get("seconds", "0.5")))
            self.wfile.write(data[half:])
        elif path == "/status":
            text = q.get("body", "").encode()
            self.send_body(int(q.get("code", "500")), text, len(text))
        elif path == "/redirect":
            n = int(q.get("n", "1"))
            target = q.get("to", "/bytes?size=10")
            nxt = target if n <= 1 else "/redirect?" + urllib.parse.urlencode({"n": n - 1, "to": target})
            self.send_body(302, b"", 0, [("Location", nxt)])
        elif path == "/echo":
            head = (self.requestline + "\r\n" + str(self.headers)).encode()
            out = head.replace(b"\r\n", b"\n").rstrip(b"\n") + b"\n\n" + body
            self.send_body(200, out, len(out))
        elif path == "/empty":
            self.send_body(200, b"", 0)
        elif path == "/ranged":
            data = pattern(int(q.get("size", "1000")), int(q.get("seed", "0")))
            etag = q.get("etag", "")
            headers = [("ETag", '"%s"' % etag)] if etag else []
            wanted = self.headers.get("Range", "")
            if wanted.startswith("bytes=") and wanted[6:].rstrip("-").isdigit():
                start = int(wanted[6:].rstrip("-"))
                if start < len(data):
                    headers.append(("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data))))
                    self.send_body(206, data[start:], len(data) - start, headers)
                    return
            self.send_body(200, data, len(data), headers)
        elif path in ("/endless", "/trickle"):
            length = q.get("length")
            self.send_body(200, b"", int(length) if length else None)
            block = pattern(65536) if path == "/endless" else pattern(1)
            try:
                while True:
                    self.wfile.write(block)
                    self.wfile.flush()
                    if path == "/trickle":
                        time.sleep(0.2)
            except OSError:
                pass  # the client went away
        else:
            self.send_body(404, b"not here", 8)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
