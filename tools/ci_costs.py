#!/usr/bin/env python3
"""Where the CI time goes: compiler seconds per source folder, from the Ninja logs of one or more build trees.

    tools/ci_costs.py build build-asan

Prints, for each build tree, the seconds spent on level sources (compiled once per level), test sources and the
rest, then the total per folder of operations (vector/addc, vector/init, tests/vector, ...). The figures are the
sum of the individual compile times (what two cores share), from the newest record of each output in each log.
"""
import collections
import os
import re
import sys

LEVEL_OBJ = re.compile(r"_(mx|m7|u8|n8|y8|e9|l9|ex|e7)\.dir/(.+)\.o$", re.IGNORECASE)


def last_build(log_path):
    """(seconds, output) of the newest record of each output in a .ninja_log."""
    newest = {}
    with open(log_path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) >= 4:
                newest[parts[3]] = (int(parts[1]) - int(parts[0])) / 1000.0
    return [(seconds, output) for output, seconds in newest.items()]


def folder_of(output):
    m = LEVEL_OBJ.search(output)
    if m:
        return "level", os.path.dirname(m.group(2))
    if output.startswith("tests/"):
        src = re.sub(r"^tests/(\w+/)?CMakeFiles/[^/]+\.dir/", lambda m: "tests/" + (m.group(1) or ""), output)
        return "test", os.path.dirname(src)
    return "other", "other"


def main(trees):
    per_folder = collections.defaultdict(float)
    for tree in trees:
        kinds = collections.defaultdict(float)
        for seconds, output in last_build(os.path.join(tree, ".ninja_log")):
            kind, folder = folder_of(output)
            kinds[kind] += seconds
            per_folder[folder] += seconds
        total = sum(kinds.values())
        print(f"{tree}: {total:.0f} s of compiler time (level sources {kinds['level']:.0f} s, "
              f"tests {kinds['test']:.0f} s, other {kinds['other']:.0f} s)")
    print("per folder, all trees:")
    for folder, seconds in sorted(per_folder.items(), key=lambda kv: -kv[1]):
        print(f"  {seconds:7.1f} s  {folder}")


if __name__ == "__main__":
    main(sys.argv[1:] or ["build"])
