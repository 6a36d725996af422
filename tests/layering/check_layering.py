#!/usr/bin/env python3
"""Keeps the layers of src/: each subsystem includes only subsystems below it,
and only their faces. A subsystem's face is the headers at the top of its
folder; what lies in its subfolders (internal/, a window backend such as
gtk/) is its own. The platform layer's posix/ and windows/ headers are faces
too: they are the operating system's own calls, for OS-specific code above.

    check_layering.py SRC_DIR

Prints every offending include as file:line and exits 1 when there is one."""
import re
import sys
from pathlib import Path

# Lowest first. A subsystem may include the ones on lower lines only; those
# on one line stay apart. main.cpp (the app) may include any face.
LAYERS = [
    ["common"],
    ["platform"],
    ["library", "archive", "ranges"],
    ["release"],
    ["installer"],
    ["integrity", "actions"],
    ["commands"],
    ["updater"],
    ["shell"],
]
LEVEL = {name: level for level, names in enumerate(LAYERS) for name in names}
APP_LEVEL = len(LAYERS)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/([^"]+)"')
OS_FACES = {"platform": ("posix/", "windows/")}


def is_face(subsystem, rest):
    return "/" not in rest or rest.startswith(OS_FACES.get(subsystem, ()))


def subsystem_of(path: Path, src: Path):
    parts = path.relative_to(src).parts
    return parts[0] if len(parts) > 1 else None


def problems(src: Path):
    found = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".in") or not path.is_file():
            continue
        own = subsystem_of(path, src)
        if own is not None and own not in LEVEL:
            found.append(f"{path.relative_to(src)}: folder '{own}' has no place in the layers")
            continue
        own_level = LEVEL[own] if own else APP_LEVEL
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) not in LEVEL:
                continue
            other, rest = match.groups()
            where = f"{path.relative_to(src)}:{number}"
            if other == own:
                continue
            if not is_face(other, rest):
                found.append(f"{where}: includes {other}/{rest}, behind {other}'s face")
            elif LEVEL[other] >= own_level:
                found.append(f"{where}: {own or 'the app'} may not include {other}/{rest} "
                             f"({other} is not below it)")
    return found


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    found = problems(Path(sys.argv[1]))
    for problem in found:
        print(problem)
    sys.exit(1 if found else 0)


if __name__ == "__main__":
    main()
