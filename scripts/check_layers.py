#!/usr/bin/env python3
# Checks the include arrows of engine/, extension/ and launcher/ against the layer table
# (engine/layers.txt): a file may include its own floor and the floors below it; an include
# that runs up a floor fails unless it names one of the declared seams. Every folder holding
# sources must be a room of the table, so a new folder cannot slip past the check.
#
#   scripts/check-layers [--table FILE] [--all]   (the bash entry; runs this file)
#
# Prints each failing include as "file:line: includes X (room, floor N -> room, floor M)";
# --all prints the counts of every arrow between rooms as well. Exit status 1 on any failure.
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TOPS = ("engine", "extension", "launcher")
SOURCE = re.compile(r"\.(h|hpp|cpp|c|def|inc|ll|yy)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_table(path):
    floors, seams, problems = {}, {}, []
    with open(path, encoding="utf-8") as table:
        for number, raw in enumerate(table, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            if words[0] == "floor" and len(words) >= 3 and words[1].isdigit():
                for room in words[2:]:
                    if room in floors:
                        problems.append(f"{path}:{number}: room {room} listed twice")
                    floors[room] = int(words[1])
            elif words[0] == "seam" and len(words) >= 3:
                seams[words[1]] = " ".join(words[2:])
            else:
                problems.append(f"{path}:{number}: not a floor or seam line: {line}")
    return floors, seams, problems


def room_of(rel, floors):
    # The longest room that holds the path (engine/graphics/qt before engine/graphics).
    parts = rel.split("/")
    for n in range(len(parts) - 1, 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in floors:
            return candidate
    return None


def resolve(include, including_dir):
    # Engine includes are written "room/file.h" from engine/; others are beside the file.
    for base in (os.path.join(ROOT, "engine"), including_dir):
        path = os.path.normpath(os.path.join(base, include))
        if os.path.isfile(path):
            return os.path.relpath(path, ROOT)
    return None


def main():
    args = sys.argv[1:]
    table = os.path.join(ROOT, "engine", "layers.txt")
    if "--table" in args:
        table = args[args.index("--table") + 1]
    show_all = "--all" in args
    floors, seams, failures = read_table(table)
    for room in floors:
        if not os.path.isdir(os.path.join(ROOT, room)):
            failures.append(f"{table}: room {room} is not a folder")
    for seam in seams:
        if not os.path.isfile(os.path.join(ROOT, "engine", seam)):
            failures.append(f"{table}: seam {seam} is not a file under engine/")

    arrows = {}
    upward = 0
    up_arrows = set()
    for top in TOPS:
        for folder, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs.sort()
            sources = sorted(f for f in files if SOURCE.search(f))
            rel_folder = os.path.relpath(folder, ROOT)
            if sources and rel_folder not in floors and room_of(rel_folder + "/x", floors) is None:
                failures.append(f"{rel_folder}: a folder of sources that is no room of {table}")
                continue
            for name in sources:
                rel = os.path.join(rel_folder, name)
                room = room_of(rel, floors)
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = resolve(match.group(1), folder)
                        target_room = room_of(target, floors) if target else None
                        if target_room is None or target_room == room:
                            continue
                        arrows[(room, target_room)] = arrows.get((room, target_room), 0) + 1
                        if floors[target_room] <= floors[room] or match.group(1) in seams:
                            continue
                        upward += 1
                        up_arrows.add((room, target_room))
                        failures.append(
                            f"{rel}:{number}: includes {match.group(1)} ({room}, floor {floors[room]}"
                            f" -> {target_room}, floor {floors[target_room]})")

    if show_all:
        for (a, b), count in sorted(arrows.items(), key=lambda item: (floors[item[0][0]], item[0])):
            print(f"{a} (floor {floors[a]}) -> {b} (floor {floors[b]}): {count}")
    for failure in failures:
        print(failure)
    rooms = len(floors)
    levels = len(set(floors.values()))
    print(f"check-layers: {rooms} rooms on {levels} floors, {len(seams)} seams, "
          f"{upward} includes up a floor outside the seams, in {len(up_arrows)} room-to-room arrows")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
