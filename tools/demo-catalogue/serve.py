#!/usr/bin/env python3
"""Serves a generated demo catalogue on 127.0.0.1 with CORS headers, so the
launcher's page (served from the launcher's own origin) may read it.

Files are answered the way a real download server answers them, so that the
launcher's paused downloads resume and its updates fetch only what changed:
every file carries a strong ETag (from its content) and Last-Modified, and a
Range request gets 206 with the asked bytes, one range as it stands and
several as multipart/byteranges; If-Range that no longer matches gets the
whole file, a range beyond the end 416.

    python3 serve.py --dir FOLDER [--port 8741] [--verbose]

With --verbose each request is logged on standard error with its status and
the number of body bytes sent.
"""
import argparse
import email.utils
import functools
import hashlib
import http.server
import os
import re
import sys
import threading

CHUNK = 256 * 1024
# More ranges than any download client asks for in one request: beyond it
# the Range header is ignored and the whole file sent, as RFC 9110 allows.
MAX_RANGES = 256
RANGE_SPEC = re.compile(r"^\s*(\d*)\s*-\s*(\d*)\s*$")


def parse_ranges(header, size):
    """The satisfiable (first, last) pairs of a Range header, in its order;
    None when the header is not a byte range set we read (then it is ignored),
    [] when none of its ranges can be satisfied."""
    unit, _, spec = header.partition("=")
    if unit.strip().lower() != "bytes" or not spec.strip():
        return None
    specs = spec.split(",")
    if len(specs) > MAX_RANGES:
        return None
    ranges = []
    for part in specs:
        match = RANGE_SPEC.match(part)
        if not match or (match.group(1) == "" and match.group(2) == ""):
            return None
        first, last = match.group(1), match.group(2)
        if first == "":
            suffix = int(last)
            if suffix > 0 and size > 0:
                ranges.append((max(0, size - suffix), size - 1))
            continue
        first = int(first)
        if last != "" and int(last) < first:
            return None
        if first < size:
            ranges.append((first, size - 1 if last == "" else min(int(last), size - 1)))
    return ranges


class ContentTags:
    """Strong ETags from each file's content, computed once per version of it."""

    def __init__(self):
        self._lock = threading.Lock()
        self._known = {}

    def tag(self, path, stat):
        key = (path, stat.st_size, stat.st_mtime_ns)
        with self._lock:
            if key in self._known:
                return self._known[key]
        digest = hashlib.sha256()
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 20), b""):
                digest.update(block)
        tag = '"%s"' % digest.hexdigest()[:32]
        with self._lock:
            self._known[key] = tag
        return tag


class CatalogueHandler(http.server.SimpleHTTPRequestHandler):
    def end_headers(self):
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_OPTIONS(self):
        self.send_response(204)
        self.send_header("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS")
        self.send_header("Access-Control-Allow-Headers", "*")
        self.end_headers()

    def do_GET(self):
        self.answer(with_body=True)

    def do_HEAD(self):
        self.answer(with_body=False)

    def answer(self, with_body):
        self._logged = False
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            # folders and missing files as the standard handler answers them
            if with_body:
                super().do_GET()
            else:
                super().do_HEAD()
            return
        try:
            f = open(path, "rb")
        except OSError:
            self.send_error(404, "File not found")
            return
        with f:
            stat = os.fstat(f.fileno())
            self.send_file(f, path, stat, with_body)

    def send_file(self, f, path, stat, with_body):
        self._logged = True
        size = stat.st_size
        # A server made by another script (the tests') gets its tag cache here.
        if getattr(self.server, "tags", None) is None:
            self.server.tags = ContentTags()
        etag = self.server.tags.tag(path, stat)
        modified = email.utils.formatdate(stat.st_mtime, usegmt=True)
        content_type = self.guess_type(path)
        ranges = None
        if "Range" in self.headers and self.if_range_holds(etag, modified):
            ranges = parse_ranges(self.headers["Range"], size)

        def validators():
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", modified)

        if ranges is None:
            self.send_response(200)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(size))
            validators()
            self.end_headers()
            self.log_sent(200, size if with_body else 0)
            if with_body:
                self.copy_range(f, 0, size - 1)
            return
        if not ranges:
            self.send_response(416)
            self.send_header("Content-Range", "bytes */%d" % size)
            self.send_header("Content-Length", "0")
            validators()
            self.end_headers()
            self.log_sent(416, 0)
            return
        if len(ranges) == 1:
            first, last = ranges[0]
            self.send_response(206)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
            self.send_header("Content-Length", str(last - first + 1))
            validators()
            self.end_headers()
            self.log_sent(206, last - first + 1 if with_body else 0)
            if with_body:
                self.copy_range(f, first, last)
            return
        boundary = "corvelle-demo-" + hashlib.sha256(os.urandom(16)).hexdigest()[:24]
        heads = [("--%s\r\nContent-Type: %s\r\nContent-Range: bytes %d-%d/%d\r\n\r\n"
                  % (boundary, content_type, first, last, size)).encode("ascii") for first, last in ranges]
        closing = ("--%s--\r\n" % boundary).encode("ascii")
        length = sum(len(head) + (last - first + 1) + 2 for head, (first, last) in zip(heads, ranges)) + len(closing)
        self.send_response(206)
        self.send_header("Content-Type", "multipart/byteranges; boundary=" + boundary)
        self.send_header("Content-Length", str(length))
        validators()
        self.end_headers()
        self.log_sent(206, length if with_body else 0)
        if not with_body:
            return
        for head, (first, last) in zip(heads, ranges):
            self.wfile.write(head)
            self.copy_range(f, first, last)
            self.wfile.write(b"\r\n")
        self.wfile.write(closing)

    def if_range_holds(self, etag, modified):
        """No If-Range, or one that still names this file: a strong ETag
        compared exactly, or the exact Last-Modified date."""
        condition = self.headers.get("If-Range")
        if condition is None:
            return True
        condition = condition.strip()
        if condition.startswith('"') or condition.startswith("W/"):
            return condition == etag
        return condition == modified

    def copy_range(self, f, first, last):
        f.seek(first)
        left = last - first + 1
        while left > 0:
            block = f.read(min(CHUNK, left))
            if not block:
                break
            self.wfile.write(block)
            left -= len(block)

    def log_request(self, code="-", size="-"):
        # file answers are logged by log_sent, with the bytes they carry
        if getattr(self, "_logged", False):
            return
        super().log_request(code, size)

    def log_sent(self, code, body_bytes):
        if self.server.verbose:
            self.log_message('"%s" %s %d', self.requestline, code, body_bytes)

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)


class CatalogueServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # a client that pauses a download closes the connection mid-answer
        if isinstance(sys.exc_info()[1], ConnectionError):
            return
        super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dir", required=True, help="folder made by generate.py")
    parser.add_argument("--port", type=int, default=8741)
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()
    handler = functools.partial(CatalogueHandler, directory=args.dir)
    server = CatalogueServer(("127.0.0.1", args.port), handler)
    server.verbose = args.verbose
    server.tags = ContentTags()
    print(f"demo catalogue on http://127.0.0.1:{server.server_port}/ from {args.dir}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main())
