#!/usr/bin/env python3
"""A loopback HTTP(S) server for the downloader and feedback tests.

Usage: http_test_server.py --log FILE [--tls CERT KEY] [--body FILE]

Listens on 127.0.0.1 at a free port and prints the port on its first line of output. Every
request is appended to the log file as one line, "<METHOD> <path> <Range value or ->", and the
body of the last POST is kept in FILE.body. With --body, the model body is that file's bytes
instead of the pattern below (size-N and bad-magic then do not apply), for runs of the whole
program that go on to load the model.

The path chooses the answer. Its last part is the file name, which is ignored; the parts before it
are flags, combined freely:

  status-N         answer with status N and a short text body
  silent           read the request and never answer (until the client gives up)
  delay-N          wait N milliseconds before answering as the other flags say
  redirect-N       a 302 to the same path with N - 1 (the flag dropped at 0)
  redirect-to-http a 302 to a plain http address
  size-N           the model body is N bytes long (default 189792256, the small model's length)
  ignore-range     always answer 200 with the whole body
  star             on a range, name the total as "*"
  no-length        send no content-length; the body ends when the connection closes
  short            end the body one byte early and close the connection
  bad-magic        the body does not start with the model file magic
  trickle          after the first MiB, send 16 KiB every 20 ms
  rate-N           send the body at no more than N MiB per second
  stall-N          send N bytes of the body, then nothing, with the connection kept open
  endless          after the model body, zeros without end (use with no-length)
  wrong-start-N    answer a range request with the bytes from N on, and say so in Content-Range
  wrong-body-N     answer a range request with the bytes from N on, but name the start asked for

The model body is byte i = i mod 251, except that it starts with "lmgg", so a resumed file can be
checked byte by byte. A range request that starts at or after the end gets 416.
"""

import argparse
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time

DEFAULT_SIZE = 189_792_256
PATTERN_PERIOD = 251
BLOCK = bytes(range(PATTERN_PERIOD)) * ((1 << 20) // PATTERN_PERIOD + 2)
MAGIC = b"lmgg"
BAD_MAGIC = b"GGUF"

log_lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    log_file = ""
    body_file = None

    def log_message(self, format, *args):  # quiet: the log file is the record
        pass

    def record(self, detail):
        with log_lock, open(self.log_file, "a") as out:
            out.write(f"{self.command} {self.path} {detail}\n")

    def flags(self):
        parts = [p for p in self.path.split("/") if p]
        return parts[:-1] if parts else []

    def flag_value(self, flags, name):
        for f in flags:
            if f.startswith(name + "-"):
                return f[len(name) + 1:]
        return None

    def finish_headers(self, status, headers):
        self.send_response(status)
        for key, value in headers:
            self.send_header(key, value)
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def send_text(self, status, text):
        body = text.encode()
        self.finish_headers(status, [("Content-Type", "text/plain"), ("Content-Length", str(len(body)))])
        if self.command != "HEAD":
            self.wfile.write(body)

    def common(self, flags):
        """Answers the flags every method shares; gives True when the request was answered."""
        delay = self.flag_value(flags, "delay")
        if delay is not None:
            time.sleep(int(delay) / 1000)
        if "silent" in flags:
            self.connection.settimeout(120)
            try:
                self.rfile.read(1)  # returns when the client closes the connection
            except OSError:
                pass
            self.close_connection = True
            return True
        count = self.flag_value(flags, "redirect")
        if count is not None:
            n = int(count)
            target = self.path.replace(f"/redirect-{n}/", "/" if n == 1 else f"/redirect-{n - 1}/", 1)
            self.finish_headers(302, [("Location", target), ("Content-Length", "0")])
            return True
        if "redirect-to-http" in flags:
            self.finish_headers(302, [("Location", "http://127.0.0.1:9/model.bin"), ("Content-Length", "0")])
            return True
        status = self.flag_value(flags, "status")
        if status is not None:
            self.send_text(int(status), "status " + status)
            return True
        return False

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        with open(self.log_file + ".body", "wb") as out:
            out.write(body)
        self.record(self.headers.get("Content-Type", "-"))
        if not self.common(self.flags()):
            self.send_text(200, "thanks")

    def do_GET(self):
        range_value = self.headers.get("Range")
        self.record(range_value or "-")
        flags = self.flags()
        if self.common(flags):
            return
        if self.body_file:
            size = os.path.getsize(self.body_file)
        else:
            size = int(self.flag_value(flags, "size") or DEFAULT_SIZE)
        start = 0
        named = 0  # the first byte that Content-Range names
        if range_value and "ignore-range" not in flags:
            start = named = int(range_value.removeprefix("bytes=").split("-")[0])
            if start >= size:
                body = b"range not satisfiable"
                self.finish_headers(416, [("Content-Range", f"bytes */{size}"),
                                          ("Content-Length", str(len(body)))])
                self.wfile.write(body)
                return
            wrong_start = self.flag_value(flags, "wrong-start")
            wrong_body = self.flag_value(flags, "wrong-body")
            if wrong_start is not None:
                start = named = int(wrong_start)
            elif wrong_body is not None:
                start = int(wrong_body)
        headers = []
        if range_value and "ignore-range" not in flags:
            total = "*" if "star" in flags else str(size)
            headers.append(("Content-Range", f"bytes {named}-{size - 1}/{total}"))
        if "no-length" not in flags:
            headers.append(("Content-Length", str(size - start)))
        self.finish_headers(206 if range_value and "ignore-range" not in flags else 200, headers)
        end = size - 1 if "short" in flags else size
        stall = self.flag_value(flags, "stall")
        if stall is not None:
            end = min(end, start + int(stall))
        rate = self.flag_value(flags, "rate")
        self.send_model(start, end, BAD_MAGIC if "bad-magic" in flags else MAGIC, "trickle" in flags,
                        float(rate) * (1 << 20) if rate else None)
        if stall is not None:
            self.hold_open()
        elif "endless" in flags:
            self.send_zeros()

    def hold_open(self):
        """Sends nothing more and keeps the connection until the client closes it."""
        try:
            self.wfile.flush()
            self.connection.settimeout(120)
            self.rfile.read(1)
        except OSError:
            pass
        self.close_connection = True

    def send_zeros(self):
        zeros = bytes(1 << 20)
        try:
            while True:
                self.wfile.write(zeros)
        except OSError:
            pass  # the client went away

    def pattern_piece(self, pos, n, magic):
        offset = pos % PATTERN_PERIOD
        chunk = memoryview(BLOCK)[offset:offset + n]
        if pos < len(magic):
            head = bytearray(chunk)
            for i in range(pos, min(len(magic), pos + n)):
                head[i - pos] = magic[i]
            chunk = memoryview(bytes(head))
        return chunk

    def send_model(self, start, end, magic, trickle, rate):
        pos = start
        sent = 0
        began = time.monotonic()
        source = open(self.body_file, "rb") if self.body_file else None
        try:
            if source:
                source.seek(start)
            while pos < end:
                step = (16 << 10) if trickle and sent >= (1 << 20) else (1 << 20)
                n = min(end - pos, step)
                chunk = source.read(n) if source else self.pattern_piece(pos, n, magic)
                self.wfile.write(chunk)
                pos += n
                sent += n
                if trickle and sent > (1 << 20):
                    time.sleep(0.02)
                if rate:
                    ahead = sent / rate - (time.monotonic() - began)
                    if ahead > 0:
                        time.sleep(ahead)
        except OSError:
            pass  # the client went away
        finally:
            if source:
                source.close()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128  # many clients at once in the load tests


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--body")
    args = parser.parse_args()
    Handler.log_file = args.log
    Handler.body_file = args.body
    open(args.log, "w").close()
    server = Server(("127.0.0.1", 0), Handler)
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls[0], args.tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
