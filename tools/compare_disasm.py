#!/usr/bin/env python3
"""Compare the machine code of two builds of a shared library function by function.

    tools/compare_disasm.py OLD.so NEW.so [--show N]

Each function's instructions are normalised (addresses dropped; jump and call targets named by symbol and offset;
a RIP-relative operand replaced by its symbol, or, where it names none or only a place inside one (the merged
constant pools), by the bytes it reads; a lea of such a place, a table of relative offsets, by a plain mark; the
alignment padding after a function's last instruction dropped), so that a library whose code only moved (files
renamed, link order changed, names tidied) compares equal. Functions are matched by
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
    op0 = ins.split()[0] if ins.split() else ""
    if "broadcastss" in op0 or "broadcastd" in op0:
        return 4
    if "broadcastsd" in op0 or "broadcastq" in op0 or op0 == "movddup":
        return 8
    if "%zmm" in ins:
        return 64
    if "%ymm" in ins:
        return 32
    op = ins.split()[0] if ins.split() else ""
    if "broadcastss" in op or "broadcastd" in op or op.endswith("ss") or op in ("vmovd", "movd"):
        return 4
    if "broadcastsd" in op or "broadcastq" in op or op.endswith("sd") or op in ("vmovq", "movq"):
        return 8
    if "%xmm" in ins:
        return 16
    return 8


RIP = re.compile(r"-?0x[0-9a-f]+\(%rip\)")
COMMENT = re.compile(r"\s*#\s*([0-9a-f]+)(?:\s*<([^>]*)>)?\s*$")
TARGET = re.compile(r"\b[0-9a-f]+ <([^>]*)>")


def functions(path):
    read = reader(path)
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-w", path], check=True, capture_output=True,
                         text=True).stdout
    funcs = collections.defaultdict(list)
    name, body = None, []

    def close():
        if name is not None:
            while body and (body[-1].split()[0] in ("nop", "nopw", "nopl", "int3", "cs", "data16")
                            or body[-1] == "xchg %ax,%ax"):
                body.pop()  # the alignment padding before the next function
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
            if ins.split()[0] == "lea" and (not sym or sym.startswith(".") or "+0x" in sym):
                ref = "[address]"  # a table whose entries are relative offsets: its bytes move with the layout
            else:
                ref = ("<" + sym + ">" if sym and not sym.startswith(".") and "+0x" not in sym
                       else "[" + read(addr, width(ins)) + "]")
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
