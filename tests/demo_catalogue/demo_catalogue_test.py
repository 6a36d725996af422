#!/usr/bin/env python3
"""The demo catalogue's server answers byte ranges with validators, its
archives come out the same when generated again, a download kept in staging
resumes from it, and a generated update installs by fetching only what
changed, all through the real corvelle-cli.

    demo_catalogue_test.py CORVELLE_CLI DEMO_CATALOGUE_TOOLS_DIR
"""
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.request

CLI = TOOLS = ""
LOG_LINE = re.compile(r'"(GET|HEAD) (\S+) [^"]*" (\d{3}) (\d+)$')


class DemoServer:
    """serve.py on a free port, its log of (method, path, status, body bytes) read as it comes."""

    def __init__(self, folder):
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(TOOLS, "serve.py"), "--dir", folder, "--port", "0", "--verbose"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = self.process.stdout.readline()
        self.base_url = re.search(r"http://127\.0\.0\.1:\d+", first).group(0)
        self.port = int(self.base_url.rsplit(":", 1)[1])
        self.lock = threading.Lock()
        self.sent = []
        self.reader = threading.Thread(target=self._read_log, daemon=True)
        self.reader.start()

    def _read_log(self):
        for line in self.process.stderr:
            match = LOG_LINE.search(line.strip())
            if match:
                with self.lock:
                    self.sent.append((match.group(1), match.group(2), int(match.group(3)), int(match.group(4))))

    def take_log(self):
        with self.lock:
            taken, self.sent = self.sent, []
        return taken

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.reader.join()
        self.process.stdout.close()
        self.process.stderr.close()


def generate(folder, base_url, *extra):
    subprocess.run([sys.executable, os.path.join(TOOLS, "generate.py"), folder, "--base-url", base_url, *extra],
                   check=True, stdout=subprocess.DEVNULL)


def multipart_parts(body, content_type):
    boundary = content_type.split("boundary=", 1)[1].encode()
    parts = []
    for chunk in body.split(b"--" + boundary)[1:]:
        if chunk.startswith(b"--"):
            break
        head, _, data = chunk[2:].partition(b"\r\n\r\n")
        headers = dict(line.split(": ", 1) for line in head.decode().split("\r\n"))
        parts.append((headers["Content-Range"], data[:-2]))
    return parts


class DemoCatalogue(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.mkdtemp(prefix="corvelle-demo-catalogue-")
        cls.catalogue = os.path.join(cls.temp, "catalogue")
        os.makedirs(cls.catalogue)
        cls.server = DemoServer(cls.catalogue)
        generate(cls.catalogue, cls.server.base_url)
        cls.archive_path = "/games/space-race/space-race.zip"
        with open(os.path.join(cls.catalogue, cls.archive_path.lstrip("/")), "rb") as f:
            cls.archive = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.temp, ignore_errors=True)

    def request(self, headers, method="GET", path=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=60)
        connection.request(method, path or self.archive_path, headers=headers)
        response = connection.getresponse()
        body = response.read()
        connection.close()
        return response, body

    def test_ranges_and_validators(self):
        whole, body = self.request({})
        self.assertEqual(whole.status, 200)
        self.assertEqual(body, self.archive)
        self.assertEqual(whole.getheader("Accept-Ranges"), "bytes")
        etag, modified = whole.getheader("ETag"), whole.getheader("Last-Modified")
        self.assertRegex(etag, r'^"[0-9a-f]+"$')
        self.assertTrue(modified.endswith(" GMT"), modified)
        size = len(self.archive)

        cases = [
            # (Range, If-Range, status, Content-Range, body)
            ("bytes=0-9", None, 206, f"bytes 0-9/{size}", self.archive[:10]),
            ("bytes=-100", None, 206, f"bytes {size - 100}-{size - 1}/{size}", self.archive[-100:]),
            (f"bytes={size - 5}-", None, 206, f"bytes {size - 5}-{size - 1}/{size}", self.archive[-5:]),
            (f"bytes=10-{size + 1000}", None, 206, f"bytes 10-{size - 1}/{size}", self.archive[10:]),
            ("bytes=20-29", etag, 206, f"bytes 20-29/{size}", self.archive[20:30]),
            ("bytes=20-29", modified, 206, f"bytes 20-29/{size}", self.archive[20:30]),
            ("bytes=20-29", '"another-file"', 200, None, self.archive),
            ("bytes=20-29", "Thu, 01 Jan 1970 00:00:00 GMT", 200, None, self.archive),
            (f"bytes={size}-", None, 416, f"bytes */{size}", b""),
            ("bytes=9-3", None, 200, None, self.archive),
            ("lines=1-2", None, 200, None, self.archive),
        ]
        for range_header, if_range, status, content_range, expected in cases:
            with self.subTest(range=range_header, if_range=if_range):
                headers = {"Range": range_header}
                if if_range:
                    headers["If-Range"] = if_range
                response, body = self.request(headers)
                self.assertEqual(response.status, status)
                self.assertEqual(response.getheader("Content-Range"), content_range)
                self.assertEqual(body, expected)
                self.assertEqual(response.getheader("ETag"), etag)

        response, body = self.request({"Range": "bytes=0-3, 100-109,-4"})
        self.assertEqual(response.status, 206)
        self.assertTrue(response.getheader("Content-Type").startswith("multipart/byteranges; boundary="))
        self.assertEqual(int(response.getheader("Content-Length")), len(body))
        self.assertEqual(multipart_parts(body, response.getheader("Content-Type")), [
            (f"bytes 0-3/{size}", self.archive[:4]),
            (f"bytes 100-109/{size}", self.archive[100:110]),
            (f"bytes {size - 4}-{size - 1}/{size}", self.archive[-4:]),
        ])

        head, body = self.request({}, method="HEAD")
        self.assertEqual((head.status, head.getheader("Content-Length"), body), (200, str(size), b""))
        self.assertEqual(head.getheader("ETag"), etag)
        # Documents keep what the page needs from them.
        catalogue, body = self.request({"Origin": "corvelle://localhost"}, path="/games.json")
        self.assertEqual(catalogue.getheader("Access-Control-Allow-Origin"), "*")
        self.assertIn("space-race", json.loads(body)["games"][0]["id"])

    def test_generating_again_keeps_every_archive_and_its_validator(self):
        before, _ = self.request({}, method="HEAD")
        generate(self.catalogue, self.server.base_url)
        after, _ = self.request({}, method="HEAD")
        with open(os.path.join(self.catalogue, self.archive_path.lstrip("/")), "rb") as f:
            self.assertEqual(f.read(), self.archive)
        self.assertEqual(after.getheader("ETag"), before.getheader("ETag"))
        self.assertEqual(after.getheader("Last-Modified"), before.getheader("Last-Modified"))


class DemoInstalls(unittest.TestCase):
    """One catalogue and one data folder, the steps in order."""

    def test_kept_download_resumes_and_update_fetches_only_what_changed(self):
        temp = tempfile.mkdtemp(prefix="corvelle-demo-update-")
        self.addCleanup(shutil.rmtree, temp, True)
        catalogue = os.path.join(temp, "catalogue")
        os.makedirs(catalogue)
        server = DemoServer(catalogue)
        self.addCleanup(server.stop)
        generate(catalogue, server.base_url)
        env = dict(os.environ, CORVELLE_DATA_DIR=os.path.join(temp, "data"))

        def invoke(name, args):
            done = subprocess.run([CLI, "invoke", name, json.dumps(args)], env=env,
                                  capture_output=True, text=True, timeout=300)
            return done.returncode, json.loads(done.stdout)

        def manifest():
            with urllib.request.urlopen(server.base_url + "/games/space-race/manifest.json") as response:
                return json.load(response)

        def archive_bytes_sent(name):
            return sum(sent for method, path, status, sent in server.take_log() if path.endswith("/" + name))

        archive_file = os.path.join(catalogue, "games", "space-race", "space-race.zip")
        with open(archive_file, "rb") as f:
            archive = f.read()
        etag = urllib.request.urlopen(urllib.request.Request(
            server.base_url + "/games/space-race/space-race.zip", method="HEAD")).headers["ETag"]

        # What a paused install leaves: the first part of the archive and its record.
        first = manifest()
        staging = os.path.join(temp, "data", "CorvelleStudio", "Games", ".corvelle", "Staging", "space-race")
        os.makedirs(staging)
        kept = len(archive) * 3 // 4
        with open(os.path.join(staging, "game.zip"), "wb") as f:
            f.write(archive[:kept])
        with open(os.path.join(staging, "download.json"), "w") as f:
            json.dump({"url": first["zip"], "validator": etag, "length": len(archive)}, f)
        self.assertEqual(invoke("get_kept_downloads", {}),
                         (0, {"space-race": {"bytes": kept, "total": len(archive)}}))
        server.take_log()
        self.assertEqual(invoke("install_game", {"manifest": first}), (0, None))
        self.assertLess(archive_bytes_sent("space-race.zip"), len(archive) - kept + 300 * 1024)
        self.assertEqual(invoke("get_installed_games", {})[1]["space-race"]["version"], "1.2.0")

        generate(catalogue, server.base_url, "--game-update", "space-race")
        update = manifest()
        self.assertEqual(update["version"], "1.2.1")
        name = "space-race-1.2.1.zip"
        update_size = os.path.getsize(os.path.join(catalogue, "games", "space-race", name))
        server.take_log()
        self.assertEqual(invoke("install_game", {"manifest": update}), (0, None))
        # the archive's end, its directory and the few changed entries
        fetched = archive_bytes_sent(name)
        print(f"\nthe update fetched {fetched} of its archive's {update_size} bytes", file=sys.stderr)
        self.assertLess(fetched, update_size // 10)
        self.assertEqual(invoke("get_installed_games", {})[1]["space-race"]["version"], "1.2.1")
        game = os.path.join(temp, "data", "CorvelleStudio", "Games", "space-race")
        with open(os.path.join(game, "ressources", "readme.txt")) as f:
            self.assertIn("1.2.1", f.read())
        self.assertTrue(os.path.exists(os.path.join(game, "data", "levels", "level24.dat")))
        self.assertEqual(invoke("verify_game", {"gameId": "space-race"})[1]["damaged"], [])


if __name__ == "__main__":
    CLI, TOOLS = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
