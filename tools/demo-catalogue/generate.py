#!/usr/bin/env python3
"""Writes the demo catalogue into a folder: games.json and, for each game, a
manifest, patch notes, a ZIP archive whose game runs on Linux, and its art
(PNG icons, SVG banners and screenshots), all drawn here.

    python3 generate.py OUT_DIR [--base-url http://127.0.0.1:8741] [--game-update ID]

Generating again writes the same archives byte for byte. --game-update ID
offers a newer version of that game, in an archive of its own that differs
from the current one in a few small files: the launcher updates it by
fetching only those.
"""
import argparse
import io
import json
import math
import os
import random
import stat
import struct
import zipfile
import zlib

GAMES = [
    {
        "id": "space-race",
        "name": "Space Race",
        "shortDescription": "Pilot a tiny rocket through an asteroid belt and race the clock to the outer rings.",
        "version": "1.2.0",
        "palette": ("#0b1640", "#3a1c71", "#5b92ff", "#00d6ff"),
        "motif": "stars",
        "icon": True,
        "banner": True,
        "screenshots": 6,
        "shop": True,
        "payload_mb": 6,
        "notes": {
            "1.2.0": {
                "fr": ["Nouveau circuit : les anneaux de Saturne.", "Classement en ligne plus rapide."],
                "en": ["New track: the rings of Saturn.", "Faster online leaderboard."],
                "it": ["Nuovo circuito: gli anelli di Saturno.", "Classifica online più veloce."],
                "de": ["Neue Strecke: die Saturnringe.", "Schnellere Online-Bestenliste."],
                "es": ["Nuevo circuito: los anillos de Saturno.", "Clasificación en línea más rápida."],
            },
            "1.1.0": {
                "fr": ["Mode fantôme pour rejouer ton meilleur tour."],
                "en": ["Ghost mode to race your best lap."],
                "de": ["Geistermodus, um gegen deine beste Runde zu fahren."],
            },
            "1.0.0": {"fr": ["Première version."], "en": ["First release."]},
        },
    },
    {
        "id": "deep-harbor",
        "name": "Deep Harbor",
        "shortDescription": "Build a harbour town beneath the waves and keep its lights burning.",
        "version": "0.9.3",
        "palette": ("#021a2b", "#03405c", "#00a6c8", "#7ef0ff"),
        "motif": "waves",
        "icon": True,
        "banner": True,
        "screenshots": 2,
        "shop": False,
        "payload_mb": 2,
        "notes": {
            "0.9.3": {
                "fr": ["Les bulles d’oxygène ne traversent plus les murs."],
                "en": ["Oxygen bubbles no longer pass through walls."],
                "es": ["Las burbujas de oxígeno ya no atraviesan las paredes."],
            },
            "0.9.0": {"fr": ["Accès anticipé."], "en": ["Early access."]},
        },
    },
    {
        "id": "moss-keeper",
        "name": "Moss Keeper",
        "shortDescription": "Tend a living garden across the seasons.",
        "version": "2.1.0",
        "palette": ("#0d2412", "#1f4d2b", "#4caf50", "#c6f28b"),
        "motif": "hills",
        "icon": False,
        "banner": True,
        "screenshots": 4,
        "shop": True,
        "payload_mb": 1,
        "notes": {
            "2.1.0": {"en": ["Autumn update: falling leaves and mushroom circles."]},
            "2.0.0": {"en": ["Winter garden."], "de": []},
        },
    },
    {
        "id": "lantern-isles",
        "name": "Lantern Isles",
        "shortDescription": "",
        "version": "1.0.0",
        "palette": ("#1d0f2e", "#4a1d52", "#ff8a5b", "#ffd36e"),
        "motif": "islands",
        "icon": True,
        "banner": False,
        "screenshots": 0,
        "shop": False,
        "payload_mb": 1,
        "notes": None,
    },
    {
        "id": "ironwood-rally",
        "name": "Ironwood Rally",
        "shortDescription": "Muddy forest stages, a rusty car and a co-driver who never stops talking.",
        "version": "1.10.0",
        "palette": ("#1b1208", "#4a2e12", "#ff9f1c", "#ffd166"),
        "motif": "forest",
        "icon": True,
        "banner": True,
        "screenshots": 5,
        "shop": True,
        "payload_mb": 3,
        "exe_style": "windows",
        "notes": {
            "1.9.0": {"fr": ["Étape de nuit."], "en": ["Night stage."], "it": ["Tappa notturna."]},
            "1.10.0": {"fr": ["Pluie dynamique."], "en": ["Dynamic rain."], "it": ["Pioggia dinamica."]},
            "1.2": {"fr": ["Première étape en forêt."], "en": ["First forest stage."]},
        },
    },
]

SHOP_BASE = "https://corvelle.games/shop/"

GAME_SCRIPT = """#!/bin/sh
# {name} {version}: a demo game. It records that it ran and, on a desktop,
# shows a small window for a few seconds.
here=$(cd "$(dirname "$0")" && pwd)
log="${{XDG_STATE_HOME:-${{TMPDIR:-/tmp}}}}/corvelle-demo-games.log"
echo "$(date -u +%FT%TZ) {name} {version} started from $here" >> "$log" 2>/dev/null
if [ -n "$DISPLAY" ]; then
  if command -v zenity >/dev/null 2>&1; then
    zenity --info --title "{name}" --text "{name} {version} is running" --timeout 5 >/dev/null 2>&1 &
  elif command -v xmessage >/dev/null 2>&1; then
    xmessage -timeout 5 "{name} {version} is running" >/dev/null 2>&1 &
  fi
fi
exit 0
"""


# ---------------------------------------------------------------- art ----

def hex_rgb(colour):
    colour = colour.lstrip("#")
    return tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4))


def png(width, height, pixel):
    """A PNG file of width x height whose RGBA pixels come from pixel(x, y)."""
    rows = []
    for y in range(height):
        row = bytearray([0])
        for x in range(width):
            row += bytes(pixel(x, y))
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


def icon_png(game, size=128):
    dark, mid, accent, light = (hex_rgb(c) for c in game["palette"])
    rng = random.Random(game["id"])
    sparks = [(rng.uniform(0, size), rng.uniform(0, size * 0.6), rng.uniform(1.0, 2.4)) for _ in range(14)]
    cx, cy, r = size * 0.5, size * 0.62, size * 0.3

    def pixel(x, y):
        t = y / size
        colour = [dark[i] + (mid[i] - dark[i]) * t for i in range(3)]
        for sx, sy, sr in sparks:
            d = math.hypot(x - sx, y - sy)
            if d < sr:
                colour = [c + (255 - c) * (1 - d / sr) * 0.8 for c in colour]
        d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
        cover = max(0.0, min(1.0, r - d + 0.5))
        glow = max(0.0, 1 - (d - r) / (size * 0.25)) * 0.35 if d > r else 0
        shade = 0.55 + 0.45 * max(0.0, min(1.0, (cy - y) / r + 0.5))
        disc = [accent[i] + (light[i] - accent[i]) * (1 - shade) for i in range(3)]
        colour = [c + (a - c) * glow for c, a in zip(colour, accent)]
        colour = [c + (k - c) * cover for c, k in zip(colour, disc)]
        return (*(int(max(0, min(255, v))) for v in colour), 255)

    return png(size, size, pixel)


def scene_svg(game, width, height, seed, caption=None, hud=False):
    dark, mid, accent, light = game["palette"]
    rng = random.Random(f"{game['id']}-{seed}")
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" viewBox="0 0 {width} {height}">',
        "<defs>",
        f'<linearGradient id="sky" x1="0" y1="0" x2="0.4" y2="1"><stop offset="0" stop-color="{dark}"/>'
        f'<stop offset="1" stop-color="{mid}"/></linearGradient>',
        f'<radialGradient id="glow" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="{light}" stop-opacity=".9"/>'
        f'<stop offset=".35" stop-color="{accent}" stop-opacity=".55"/><stop offset="1" stop-color="{accent}" stop-opacity="0"/></radialGradient>',
        f'<linearGradient id="ground" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{accent}" stop-opacity=".55"/>'
        f'<stop offset="1" stop-color="{dark}"/></linearGradient>',
        "</defs>",
        f'<rect width="{width}" height="{height}" fill="url(#sky)"/>',
    ]
    for _ in range(int(width * height / 9000)):
        x, y = rng.uniform(0, width), rng.uniform(0, height * 0.7)
        parts.append(f'<circle cx="{x:.0f}" cy="{y:.0f}" r="{rng.uniform(0.6, 2.2):.1f}" fill="#fff" '
                     f'fill-opacity="{rng.uniform(0.25, 0.9):.2f}"/>')
    gx, gy, gr = width * rng.uniform(0.55, 0.85), height * rng.uniform(0.2, 0.4), height * rng.uniform(0.35, 0.55)
    parts.append(f'<circle cx="{gx:.0f}" cy="{gy:.0f}" r="{gr:.0f}" fill="url(#glow)"/>')
    parts.append(f'<circle cx="{gx:.0f}" cy="{gy:.0f}" r="{gr * 0.28:.0f}" fill="{light}" fill-opacity=".85"/>')
    motif = game["motif"]
    for layer in range(3):
        base = height * (0.62 + layer * 0.12)
        amp = height * (0.12 - layer * 0.03)
        points = [(0, height)]
        steps = 14 if motif in ("waves", "hills") else 9
        for i in range(steps + 1):
            x = width * i / steps
            if motif == "waves":
                y = base + math.sin(i * 1.3 + layer + seed) * amp * 0.4
            elif motif in ("forest", "islands"):
                y = base - (amp * rng.uniform(0.2, 1.2) if i % 2 else amp * 0.1)
            else:
                y = base - amp * rng.uniform(0.0, 1.0)
            points.append((x, y))
        points.append((width, height))
        path = " ".join(f"{x:.0f},{y:.0f}" for x, y in points)
        opacity = 0.45 + layer * 0.25
        parts.append(f'<polygon points="{path}" fill="url(#ground)" fill-opacity="{opacity:.2f}"/>')
    if motif == "stars":
        for _ in range(5):
            x, y, r = rng.uniform(0, width), rng.uniform(height * 0.1, height * 0.6), rng.uniform(8, 26)
            parts.append(f'<ellipse cx="{x:.0f}" cy="{y:.0f}" rx="{r:.0f}" ry="{r * 0.8:.0f}" fill="#2a2f45" '
                         f'stroke="{accent}" stroke-opacity=".5"/>')
        rx, ry = width * 0.3, height * 0.45
        parts.append(f'<g transform="translate({rx:.0f} {ry:.0f}) rotate(-25)">'
                     f'<path d="M0,-34 C14,-20 14,10 8,26 L-8,26 C-14,10 -14,-20 0,-34Z" fill="#f4f7ff"/>'
                     f'<path d="M-6,26 L0,60 L6,26Z" fill="{light}"/></g>')
    if motif == "islands":
        for i in range(7):
            x, y = width * (0.1 + i * 0.13), height * rng.uniform(0.35, 0.6)
            parts.append(f'<circle cx="{x:.0f}" cy="{y:.0f}" r="{height * 0.018:.0f}" fill="{light}"/>'
                         f'<circle cx="{x:.0f}" cy="{y:.0f}" r="{height * 0.05:.0f}" fill="{accent}" fill-opacity=".25"/>')
    if hud:
        parts.append(f'<rect x="24" y="24" width="{width * 0.22:.0f}" height="14" rx="7" fill="#000" fill-opacity=".35"/>'
                     f'<rect x="24" y="24" width="{width * 0.22 * rng.uniform(0.3, 0.95):.0f}" height="14" rx="7" fill="{light}"/>'
                     f'<text x="{width - 30}" y="44" text-anchor="end" font-family="sans-serif" font-size="26" '
                     f'font-weight="700" fill="#fff" fill-opacity=".85">{rng.randint(1000, 99999):,}</text>')
    if caption:
        parts.append(f'<text x="{width / 2:.0f}" y="{height * 0.9:.0f}" text-anchor="middle" font-family="sans-serif" '
                     f'font-size="{height * 0.05:.0f}" letter-spacing="8" fill="#fff" fill-opacity=".18">{caption}</text>')
    parts.append("</svg>")
    return "\n".join(parts)


# ----------------------------------------------------------- archives ----

# Every entry carries this date, and the payload comes from a generator seeded
# by the game, so that generating again writes the same archive bytes: a
# download paused under one `scripts/run` resumes under the next.
ENTRY_DATE = (2026, 1, 1, 0, 0, 0)
# What a generated update changes: the script and readme (they name the
# version), the first levels, and one level it adds; everything else, the
# large assets pack included, stays byte for byte.
PATCHED_LEVELS = 3


def zip_entry(name, mode=0o644):
    info = zipfile.ZipInfo(name, date_time=ENTRY_DATE)
    info.create_system = 3
    info.external_attr = ((stat.S_IFDIR | 0o755) << 16 | 0x10) if name.endswith("/") else (stat.S_IFREG | mode) << 16
    info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else zipfile.ZIP_DEFLATED
    return info


def archive_bytes(game, update=False):
    top = game["name"].replace(" ", "")
    rng = random.Random(game["id"])
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        archive.writestr(zip_entry(top + "/"), b"")
        archive.writestr(zip_entry(top + "/bin/game.sh", 0o755), GAME_SCRIPT.format(**game))
        archive.writestr(zip_entry(top + "/ressources/readme.txt"),
                         f"{game['name']} {game['version']}: mods and saves go here.\n")
        for level in range(24):
            data = b"level" * 400 + bytes(rng.getrandbits(8) for _ in range(256))
            if update and level < PATCHED_LEVELS:
                data += f"rebalanced in {game['version']}".encode()
            archive.writestr(zip_entry(f"{top}/data/levels/level{level:02d}.dat"), data)
        if update:
            archive.writestr(zip_entry(f"{top}/data/levels/level24.dat"),
                             f"new level of {game['version']}".encode() * 64)
        # incompressible assets, so that the download takes long enough to watch
        payload = random.Random(game["id"] + "-assets").randbytes(game["payload_mb"] * 1024 * 1024)
        archive.writestr(zip_entry(f"{top}/data/assets.pak"), payload)
    return out.getvalue()


def write_if_changed(path, data):
    """Leaves a file with the same bytes alone, date included."""
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except OSError:
        pass
    temporary = path + ".part"
    with open(temporary, "wb") as f:
        f.write(data)
    os.replace(temporary, path)


def write_archive(path, game, update=False):
    write_if_changed(path, archive_bytes(game, update))
    top = game["name"].replace(" ", "")
    if game.get("exe_style") == "windows":
        return f"{top}\\bin\\game.sh"
    return f"{top}/bin/game.sh"


def next_version(version):
    """The version an update offers: the last number one higher."""
    pieces = version.split(".")
    pieces[-1] = str(int(pieces[-1]) + 1)
    return ".".join(pieces)


def as_update(game):
    """The game as its generated update describes it."""
    newer = dict(game, version=next_version(game["version"]))
    notes = {newer["version"]: {
        "fr": ["Trois niveaux rééquilibrés et un nouveau niveau.", "Seuls les fichiers modifiés sont téléchargés."],
        "en": ["Three levels rebalanced and one new level.", "Only the changed files are downloaded."],
    }}
    notes.update(game["notes"] or {})
    newer["notes"] = notes
    return newer


def write_launcher_release(out, base, version):
    """Without an update document the launcher would report a failed update
    check at every start; this one describes the running release, so there is
    nothing to do. make-release replaces it to offer a real update."""
    folder = os.path.join(out, "launcher")
    path = os.path.join(folder, "latest.json")
    if os.path.exists(path):
        return
    os.makedirs(folder, exist_ok=True)
    entry = {"url": f"{base}/launcher/none", "signature": "not-a-release"}
    write_json(path, {
        "version": version,
        "notes": "Demo catalogue: no newer launcher.",
        "pub_date": "2026-01-01T00:00:00Z",
        "platforms": {"linux-x86_64": entry, "windows-x86_64": entry},
    })


def write_json(path, document):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f, indent=2, ensure_ascii=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out", help="folder to write")
    parser.add_argument("--base-url", default="http://127.0.0.1:8741")
    parser.add_argument("--launcher-version", default="2.0.0",
                        help="release that launcher/latest.json describes (the running one: no update)")
    parser.add_argument("--game-update", action="append", default=[], metavar="ID",
                        help="offer a newer version of game ID whose archive differs from the current one in a "
                             "few files only (may be given more than once)")
    args = parser.parse_args()
    known = [game["id"] for game in GAMES]
    for game_id in args.game_update:
        if game_id not in known:
            parser.error(f"--game-update: no demo game {game_id!r} (one of: {', '.join(known)})")
    base = args.base_url.rstrip("/")
    os.makedirs(args.out, exist_ok=True)
    entries = []
    for game in GAMES:
        folder = os.path.join(args.out, "games", game["id"])
        os.makedirs(folder, exist_ok=True)
        url = f"{base}/games/{game['id']}"
        # The current release's archive stays in place beside an update's, so
        # that a player can install it first and update afterwards.
        archive = f"{game['id']}.zip"
        exe = write_archive(os.path.join(folder, archive), game)
        if game["id"] in args.game_update:
            game = as_update(game)
            archive = f"{game['id']}-{game['version']}.zip"
            exe = write_archive(os.path.join(folder, archive), game, update=True)
        write_json(os.path.join(folder, "manifest.json"), {
            "id": game["id"],
            "version": game["version"],
            "exe": exe,
            "zip": f"{url}/{archive}",
        })
        entry = {
            "id": game["id"],
            "name": game["name"],
            "shortDescription": game["shortDescription"],
            "manifestUrl": f"{url}/manifest.json",
        }
        if game["icon"]:
            with open(os.path.join(folder, "icon.png"), "wb") as f:
                f.write(icon_png(game))
            entry["icon"] = f"{url}/icon.png"
        if game["banner"]:
            with open(os.path.join(folder, "banner.svg"), "w", encoding="utf-8") as f:
                f.write(scene_svg(game, 1600, 600, 0, caption=game["name"].upper()))
            entry["banner"] = f"{url}/banner.svg"
        shots = []
        for n in range(game["screenshots"]):
            with open(os.path.join(folder, f"screenshot-{n + 1}.svg"), "w", encoding="utf-8") as f:
                f.write(scene_svg(game, 960, 540, n + 1, hud=True))
            shots.append(f"{url}/screenshot-{n + 1}.svg")
        entry["screenshots"] = shots
        if game["notes"] is not None:
            write_json(os.path.join(folder, "notes.json"), game["notes"])
            entry["patchNotesUrl"] = f"{url}/notes.json"
        if game["shop"]:
            entry["shopUrl"] = SHOP_BASE + game["id"]
        entries.append(entry)
    write_json(os.path.join(args.out, "games.json"), {"games": entries})
    write_launcher_release(args.out, base, args.launcher_version)
    print(f"demo catalogue written to {args.out}")


if __name__ == "__main__":
    main()
