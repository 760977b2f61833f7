#!/usr/bin/env python3
"""Checks that no include line of src/ runs against the layers (README.md, "The layers").

The engine (src/platform) never includes the game or the program; the game never includes the
program or a back end; a back end is included only from its own folder and by the program. Every
include is relative to src/. Usage: layers.py SOURCE_ROOT. Prints each offending line; exit 1 if
there is one.
"""
import pathlib
import re
import sys

GAME = {"state", "combat", "pools", "hud", "flow", "story", "scenery", "game"}
PROGRAM = {"app", "simulator", "recorder"}
BACK_ENDS = ("platform/physics/box2d", "platform/store/sqlite", "platform/video/ffmpeg",
             "platform/ads/house", "platform/sdl")


def layer(path):
    top = path.split("/", 1)[0]
    if top == "platform":
        return 0
    if top in GAME:
        return 1
    if top in PROGRAM:
        return 2
    return None


def back_end(path):
    for b in BACK_ENDS:
        if path.startswith(b + "/"):
            return b
    return None


def main():
    src = pathlib.Path(sys.argv[1]) / "src"
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    faults = []
    for f in sorted(src.rglob("*")):
        if f.suffix not in (".cpp", ".hpp", ".h"):
            continue
        rel = f.relative_to(src).as_posix()
        for number, line in enumerate(f.read_text(errors="replace").splitlines(), 1):
            m = include.match(line)
            if not m:
                continue
            target = m.group(1)
            if "/" not in target:  # beside the file itself
                continue
            here, there = layer(rel), layer(target)
            why = None
            if here is not None and there is not None and there > here:
                why = "runs up a layer"
            elif back_end(target) and back_end(target) != back_end(rel) and layer(rel) != 2:
                why = "reaches into a back end"
            if why:
                faults.append(f"src/{rel}:{number}: {why}: {line.strip()}")
    for fault in faults:
        print(fault)
    print(f"layers: {len(faults)} include lines against the layers")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
