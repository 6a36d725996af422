#!/usr/bin/env python3
"""Writes the demo catalogue into a folder: games.json, and for each game a
manifest, patch notes and a ZIP archive whose game runs on Linux."""
import argparse
import json
import os
import stat
import zipfile

GAMES = [
    {
        "id": "space-race",
        "name": "Space Race",
        "shortDescription": "Pilot a tiny rocket through an asteroid belt.",
        "version": "1.2.0",
    },
    {
        "id": "deep-harbor",
        "name": "Deep Harbor",
        "shortDescription": "Build a harbour town beneath the waves.",
        "version": "0.9.3",
    },
    {
        "id": "moss-keeper",
        "name": "Moss Keeper",
        "shortDescription": "Tend a living garden across the seasons.",
        "version": "2.1.0",
    },
]

GAME_SCRIPT = """#!/bin/sh
# Demo game: says hello and records that it ran.
echo "{name} {version} started" >> "${{TMPDIR:-/tmp}}/corvelle-demo-games.log"
if command -v xmessage >/dev/null 2>&1 && [ -n "$DISPLAY" ]; then
  xmessage -timeout 5 "{name} {version} is running" &
fi
"""


def write_archive(path, game):
    top = game["name"].replace(" ", "")
    with zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(zipfile.ZipInfo(top + "/"), b"")
        script = zipfile.ZipInfo(top + "/game.sh")
        script.create_system = 3
        script.external_attr = (stat.S_IFREG | 0o755) << 16
        script.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(script, GAME_SCRIPT.format(**game))
        archive.writestr(top + "/ressources/readme.txt", f"{game['name']} resources\n")
        archive.writestr(top + "/data/level1.dat", os.urandom(1024) + b"level" * 2000)
    return top + "/game.sh"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("out", help="folder to write")
    parser.add_argument("--base-url", default="http://127.0.0.1:8741")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    entries = []
    for game in GAMES:
        folder = os.path.join(args.out, "games", game["id"])
        os.makedirs(folder, exist_ok=True)
        exe = write_archive(os.path.join(folder, game["id"] + ".zip"), game)
        manifest = {
            "id": game["id"],
            "version": game["version"],
            "exe": exe,
            "zip": f"{args.base_url}/games/{game['id']}/{game['id']}.zip",
        }
        with open(os.path.join(folder, "manifest.json"), "w", encoding="utf-8") as f:
            json.dump(manifest, f, indent=2)
        notes = {"notes": [{"version": game["version"], "fr": ["Première version."], "en": ["First release."]}]}
        with open(os.path.join(folder, "notes.json"), "w", encoding="utf-8") as f:
            json.dump(notes, f, indent=2, ensure_ascii=False)
        entries.append({
            "id": game["id"],
            "name": game["name"],
            "shortDescription": game["shortDescription"],
            "manifestUrl": f"{args.base_url}/games/{game['id']}/manifest.json",
            "patchNotesUrl": f"{args.base_url}/games/{game['id']}/notes.json",
        })
    with open(os.path.join(args.out, "games.json"), "w", encoding="utf-8") as f:
        json.dump({"games": entries}, f, indent=2)
    print(f"demo catalogue written to {args.out}")


if __name__ == "__main__":
    main()
