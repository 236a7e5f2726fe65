#!/usr/bin/env python3
"""Compare the machine code of two builds of a shared library function by function.

    tools/compare_disasm.py OLD.so NEW.so [--show N]

Each function's instructions are normalised (addresses dropped; jump and call targets named by symbol and offset;
a RIP-relative operand replaced by its symbol, or, where it names none or lies past the end of the symbol objdump
names it by, by the bytes it reads), so that a library
whose code only moved (files renamed, link order changed, names tidied) compares equal. Functions are matched by
name; several local functions of one name compare as a sorted group. Prints the functions that differ, are missing
or are new, and exits 1 when any does.
"""
import argparse
import collections
import re
import subprocess
import sys


def sections(path):
    out = subprocess.run(["objdump", "-h", path], check=True, capture_output=True, text=True).stdout
    secs = []
    for line in out.splitlines():
        f = line.split()
        if len(f) >= 7 and f[0].isdigit():
            secs.append((int(f[3], 16), int(f[2], 16), int(f[5], 16)))  # vma, size, file offset
    return secs


def reader(path):
    data = open(path, "rb").read()
    secs = sections(path)

    def read(addr, n):
        for vma, size, off in secs:
            if vma <= addr < vma + size:
                return data[off + addr - vma: off + addr - vma + n].hex()
        return "?"

    return read


def width(ins):
    op = ins.split()[0] if ins.split() else ""
    # broadcasts read one element whatever the register
    if "broadcastss" in op or "broadcastd" in op:
        return 4
    if "broadcastsd" in op or "broadcastq" in op:
        return 8
    if "%zmm" in ins:
        return 64
    if "%ymm" in ins:
        return 32
    if op.endswith("ss") or op in ("vmovd", "movd"):
        return 4
    if op.endswith("sd") or op in ("vmovq", "movq"):
        return 8
    if "%xmm" in ins:
        return 16
    return 8


RIP = re.compile(r"-?0x[0-9a-f]+\(%rip\)")
COMMENT = re.compile(r"\s*#\s*([0-9a-f]+)(?:\s*<([^>]*)>)?\s*$")
TARGET = re.compile(r"\b[0-9a-f]+ <([^>]*)>")


def sizes(path):
    """Start and size of every defined symbol, by name (nm -S)."""
    out = subprocess.run(["nm", "-S", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    table = {}
    for line in out.splitlines():
        f = line.split()
        if len(f) == 4:
            table.setdefault(f[3], (int(f[0], 16), int(f[1], 16)))
    return table


def functions(path):
    read = reader(path)
    table = sizes(path)

    def inside(sym, addr):
        """Whether `addr` lies within the symbol objdump names it by (sym or sym+offset, version suffix dropped)."""
        base = sym.split("+")[0].split("@")[0]
        if base not in table:
            return "+" not in sym
        start, size = table[base]
        return start <= addr < start + max(size, 1)

    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-w", path], check=True, capture_output=True,
                         text=True).stdout
    funcs = collections.defaultdict(list)
    name, body = None, []

    def close():
        if name is not None:
            funcs[name].append("\n".join(body))

    for line in out.splitlines():
        m = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if m:
            close()
            name, body = m.group(1), []
            continue
        if name is None or not line.startswith(" ") or ":" not in line:
            continue
        ins = line.split(":", 1)[1].strip()
        c = COMMENT.search(ins)
        if c:
            ins = ins[: c.start()]
            addr, sym = int(c.group(1), 16), c.group(2)
            if sym and not sym.startswith(".") and not inside(sym, addr):
                sym = None  # past the end of the symbol objdump names: an unnamed constant, compared by content
            ref = "<" + sym + ">" if sym and not sym.startswith(".") else "[" + read(addr, width(ins)) + "]"
            ins = RIP.sub(ref, ins)
        ins = TARGET.sub(lambda t: "<" + t.group(1) + ">", ins)
        body.append(" ".join(ins.split()))
    close()
    return {k: sorted(v) for k, v in funcs.items()}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--show", type=int, default=20, help="names to list per kind")
    a = ap.parse_args()
    old, new = functions(a.old), functions(a.new)
    changed = sorted(k for k in old.keys() & new.keys() if old[k] != new[k])
    gone = sorted(old.keys() - new.keys())
    added = sorted(new.keys() - old.keys())
    print(f"{len(old)} functions before, {len(new)} after: {len(old.keys() & new.keys()) - len(changed)} identical, "
          f"{len(changed)} changed, {len(gone)} gone, {len(added)} new")
    for kind, names in (("changed", changed), ("gone", gone), ("new", added)):
        for n in names[: a.show]:
            print(f"  {kind}: {n}")
        if len(names) > a.show:
            print(f"  ... {len(names) - a.show} more {kind}")
    return 1 if changed or gone or added else 0


if __name__ == "__main__":
    sys.exit(main())
