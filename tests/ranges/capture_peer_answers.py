#!/usr/bin/env python3
"""Captures how Debian's nginx, Apache and lighttpd answer requests for
several ranges, byte for byte, into tests/ranges/answers/. Each server is
started on 127.0.0.1 with the test configuration of tests/support/peers/ and
serves a file (game.zip, dated long ago: Apache weakens the ETag of a file
changed within the second) whose every 16-byte line names its own offset, so that a
test can tell each delivered byte's place. Run as the tests run (root or
not); the answers are committed, so the tests need no server to read them.

    tests/ranges/capture_peer_answers.py
"""
import os
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(HERE, "..", "support", "peers")
OUT = os.path.join(HERE, "answers")
FILE_SIZE = 64 * 1024

SERVERS = {
    "nginx": ("nginx.conf.in", lambda prefix, conf: ["/usr/sbin/nginx", "-p", prefix, "-c", conf, "-e",
                                                      os.path.join(prefix, "error.log")]),
    "apache": ("apache.conf.in", lambda prefix, conf: ["/usr/sbin/apache2", "-X", "-d", prefix, "-f", conf]),
    "lighttpd": ("lighttpd.conf.in", lambda prefix, conf: ["/usr/sbin/lighttpd", "-D", "-f", conf]),
}

# As the tests configure them (tests/support/posix/peer_server.cpp).
OPTIONS = {"lighttpd": 'mimetype.assign = ( ".zip" => "application/zip" )'}

# Name, then the Range value; every request carries If-Range with the ETag.
CASES = [
    ("in-order", "bytes=0-99,4096-8191,60000-60015"),
    ("out-of-order", "bytes=60000-60015,0-99,4096-4111"),
    ("overlapping", "bytes=0-99,50-149,1000-1099"),
    ("twelve", "bytes=" + ",".join("%d-%d" % (i * 5000, i * 5000 + 15) for i in range(12))),
]


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def exchange(port, headers):
    request = "GET /game.zip HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
    request += "".join("%s: %s\r\n" % pair for pair in headers) + "\r\n"
    with socket.create_connection(("127.0.0.1", port)) as connection:
        connection.sendall(request.encode())
        answer = b""
        while True:
            piece = connection.recv(65536)
            if not piece:
                return answer
            answer += piece


def without_changing_lines(answer):
    """The head without Date (it differs with every run)."""
    head, body = answer.split(b"\r\n\r\n", 1)
    lines = [line for line in head.split(b"\r\n") if not line.lower().startswith(b"date:")]
    return b"\r\n".join(lines) + b"\r\n\r\n" + body


def capture(name, template, command):
    with tempfile.TemporaryDirectory() as prefix:
        os.chmod(prefix, 0o755)
        root = os.path.join(prefix, "www")
        os.mkdir(root)
        served = os.path.join(root, "game.zip")
        with open(served, "w") as text:
            text.write("".join("%015d\n" % (i * 16) for i in range(FILE_SIZE // 16)))
        os.utime(served, (1767225600, 1767225600))
        port = free_port()
        config = open(os.path.join(PEERS, template)).read()
        options = OPTIONS.get(name, "")
        for key, value in (("@PREFIX@", prefix), ("@ROOT@", root), ("@PORT@", str(port)), ("@OPTIONS@", options)):
            config = config.replace(key, value)
        conf = os.path.join(prefix, "server.conf")
        open(conf, "w").write(config)
        server = subprocess.Popen(command(prefix, conf), stdin=subprocess.DEVNULL)
        try:
            for _ in range(3000):
                try:
                    socket.create_connection(("127.0.0.1", port)).close()
                    break
                except OSError:
                    if server.poll() is not None:
                        sys.exit("%s did not start" % name)
                    time.sleep(0.02)
            first = exchange(port, [("Range", "bytes=-16")])
            etag = next(line.split(b":", 1)[1].strip() for line in first.split(b"\r\n")
                        if line.lower().startswith(b"etag:"))
            for case, ranges in CASES:
                answer = exchange(port, [("Range", ranges), ("If-Range", etag.decode())])
                with open(os.path.join(OUT, "%s-%s.http" % (name, case)), "wb") as out:
                    out.write(without_changing_lines(answer))
        finally:
            server.terminate()
            server.wait()


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (template, command) in SERVERS.items():
        capture(name, template, command)


if __name__ == "__main__":
    main()
