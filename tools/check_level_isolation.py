#!/usr/bin/env python3
"""Checks that every joined level object defines only names of its own level (or kernel-table code) namespace as globals."""
import re
import subprocess
import sys

bad = 0
for path in sys.argv[1:]:
    m = re.search(r"_(mx|m7|u8|n8|y8|e9|l9|EX|E7|U8|Y8|E9|L9)_joined\.o$", path)
    if not m:
        print(f"{path}: not a joined level object")
        bad += 1
        continue
    prefix = f"_ZN7quillon{len(m.group(1))}{m.group(1)}"
    out = subprocess.run(["nm", "--defined-only", "-g", path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and not parts[2].startswith(prefix):
            print(f"{path}: global symbol outside its level: {parts[2]}")
            bad += 1
print("level isolation:", "ok" if bad == 0 else f"{bad} problem(s)")
sys.exit(1 if bad else 0)
