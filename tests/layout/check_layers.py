#!/usr/bin/env python3
"""Checks that every folder of the program includes only its own layer and those below, and
that no files include each other in a loop.

    check_layers.py SOURCE_DIR
"""
import pathlib
import re
import sys

# Each folder and the folders it may include besides itself. The order is the building's:
# the ground floor first.
LAYERS = {
    "files": set(),
    "raster": {"files"},
    "dials": {"raster", "files"},
    "encoders": {"raster", "files"},
    "wallpaper": {"files"},
    "app": {"dials", "encoders", "wallpaper", "raster", "files"},
    "setup": {"app", "dials", "encoders", "wallpaper", "raster", "files"},
    "settings": {"setup", "app", "dials", "encoders", "wallpaper", "raster", "files"},
    "tools": {"setup", "app", "dials", "encoders", "wallpaper", "raster", "files"},
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def main(source_dir):
    root = pathlib.Path(source_dir)
    includes = {}
    for folder in LAYERS:
        for path in sorted((root / folder).glob("*")):
            if path.suffix in (".h", ".cpp"):
                name = path.relative_to(root).as_posix()
                includes[name] = INCLUDE.findall(path.read_text(encoding="utf-8"))

    problems = []
    for name, targets in includes.items():
        own = name.split("/")[0]
        for target in targets:
            layer = target.split("/")[0]
            if layer != own and layer in LAYERS and layer not in LAYERS[own]:
                problems.append(f"{name} includes {target}: {own}/ may not reach {layer}/")
            elif layer not in LAYERS:
                problems.append(f"{name} includes {target}, which is in no layer")

    # A loop of includes, found by a depth-first walk that meets a file still on its path.
    state = {}

    def visit(name, path):
        state[name] = "open"
        for target in includes.get(name, []):
            if state.get(target) == "open":
                loop = path[path.index(target):] + [target]
                problems.append("include loop: " + " -> ".join(loop))
            elif target in includes and target not in state:
                visit(target, path + [target])
        state[name] = "done"

    for name in includes:
        if name not in state:
            visit(name, [name])

    for problem in problems:
        print(problem)
    print(f"{len(includes)} files read, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
