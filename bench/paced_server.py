#!/usr/bin/env python3
"""Serves one file on 127.0.0.1, at a fixed pace or as fast as it goes, for
the install and update benchmarks. The pace is the whole link's, shared by
every connection; --per-connection also holds each connection to a pace of
its own, as a busy CDN node or a long, lossy route does. It answers ranges (suffix ranges too;
several at once as multipart/byteranges) and If-Range against its ETag and
Last-Modified, as a CDN does, so that a launcher can fetch the archive's end
first and unpack while the rest arrives, or fetch only the entries an update
changed. GET /bytes-sent answers how many body bytes it has sent so far.
--several-ranges says what a request for several ranges gets: multipart
(the default, as nginx and Apache), whole (the whole file with 200, as the
object stores that refuse several ranges do) or first (the first range
alone).

usage: paced_server.py FILE PORT BYTES_PER_SECOND [--per-connection BYTES_PER_SECOND]
                       [--several-ranges multipart|whole|first]
       (0: unpaced)
"""
import argparse
import email.utils
import http.server
import os
import re
import sys
import threading
import time

arguments = argparse.ArgumentParser()
arguments.add_argument("file")
arguments.add_argument("port", type=int)
arguments.add_argument("pace", type=int)
arguments.add_argument("--per-connection", type=int, default=0)
arguments.add_argument("--several-ranges", choices=["multipart", "whole", "first"], default="multipart")
options = arguments.parse_args()
path, port, pace, per_connection = options.file, options.port, options.pace, options.per_connection
PIECE = 256 * 1024
BOUNDARY = "corvelle-bench-boundary"
sent_total = 0
sent_lock = threading.Lock()


def count_sent(count):
    global sent_total
    with sent_lock:
        sent_total += count


class Pace:
    """Bytes per second through one pipe: each piece waits until the pipe is
    free of the pieces before it. Idle time is not saved up."""

    def __init__(self, rate):
        self.rate = rate
        self.lock = threading.Lock()
        self.free_at = time.monotonic()

    def through(self, count):
        if not self.rate:
            return
        with self.lock:
            self.free_at = max(self.free_at, time.monotonic()) + count / self.rate
            due = self.free_at
        delay = due - time.monotonic()
        if delay > 0:
            time.sleep(delay)


link = Pace(pace)


def validators():
    info = os.stat(path)
    etag = '"%x-%x"' % (info.st_size, info.st_mtime_ns)
    return info.st_size, etag, email.utils.formatdate(info.st_mtime, usegmt=True)


def one_range(spec, size):
    match = re.fullmatch(r"\s*(\d*)-(\d*)\s*", spec)
    if not match or match.group(1) == match.group(2) == "":
        return None
    if match.group(1) == "":
        suffix = int(match.group(2))
        return (max(0, size - suffix), size - 1) if suffix > 0 else None
    first = int(match.group(1))
    last = min(int(match.group(2)), size - 1) if match.group(2) else size - 1
    return (first, last) if first <= last else None


def wanted_ranges(header, size):
    """[(first, last), ...] of a "bytes=" header, None for the whole file."""
    if not header or not header.startswith("bytes="):
        return None
    ranges = [one_range(spec, size) for spec in header[6:].split(",")]
    return None if None in ranges or not ranges else ranges


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def setup(self):
        super().setup()
        # One handler serves every request of its connection.
        self.connection_pace = Pace(per_connection)

    def do_GET(self):
        if self.path == "/bytes-sent":
            with sent_lock:
                body = str(sent_total).encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        size, etag, modified = validators()
        asked = wanted_ranges(self.headers.get("Range"), size)
        if_range = self.headers.get("If-Range")
        if asked and if_range is not None and if_range not in (etag, modified):
            asked = None
        if asked and len(asked) > 1 and options.several_ranges == "whole":
            asked = None
        elif asked and len(asked) > 1 and options.several_ranges == "first":
            asked = asked[:1]
        if asked and any(first >= size for first, _ in asked):
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        parts = asked or [(0, size - 1)]
        multipart = len(parts) > 1
        heads = []
        if multipart:
            for first, last in parts:
                heads.append(("--%s\r\nContent-Type: application/zip\r\nContent-Range: bytes %d-%d/%d\r\n\r\n"
                              % (BOUNDARY, first, last, size)).encode())
            closing = ("\r\n--%s--\r\n" % BOUNDARY).encode()
            length = sum(len(h) for h in heads) + sum(l - f + 1 for f, l in parts) + 2 * (len(parts) - 1) + len(closing)
        self.send_response(206 if asked else 200)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        if multipart:
            self.send_header("Content-Type", "multipart/byteranges; boundary=" + BOUNDARY)
            self.send_header("Content-Length", str(length))
        else:
            self.send_header("Content-Type", "application/zip")
            if asked:
                self.send_header("Content-Range", "bytes %d-%d/%d" % (parts[0][0], parts[0][1], size))
            self.send_header("Content-Length", str(parts[0][1] - parts[0][0] + 1))
        self.end_headers()
        self.wfile.flush()
        with open(path, "rb") as source:
            for number, (first, last) in enumerate(parts):
                if multipart:
                    self.wfile.write((b"\r\n" if number else b"") + heads[number])
                    self.wfile.flush()
                if not self.send_part(source, first, last):
                    return
            if multipart:
                self.wfile.write(closing)
                self.wfile.flush()

    def send_part(self, source, first, last):
        sent = 0
        paced = pace or per_connection
        while first + sent <= last:
            piece = min(PIECE if paced else last + 1 - first - sent, last + 1 - first - sent)
            count = self.connection.sendfile(source, first + sent, piece)
            if count == 0:
                return False
            sent += count
            count_sent(count)
            link.through(count)
            self.connection_pace.through(count)
        return True

    def do_HEAD(self):
        size, etag, modified = validators()
        self.send_response(200)
        self.send_header("Content-Length", str(size))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        self.end_headers()

    def log_message(self, *args):
        pass


http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
