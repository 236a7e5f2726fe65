#!/usr/bin/env python3
"""Compare the machine code of two builds of a shared library function by function.

    tools/compare_disasm.py OLD.so NEW.so [--show N] [--follow-renames [--rename OLD=NEW ...]]

Each function's instructions are normalised (addresses dropped; jump and call targets named by symbol and offset;
a RIP-relative operand replaced by its symbol, or, where it names none or only a place inside one (the merged
constant pools, the kernel tables), by the bytes it reads (by the name of the function, where they are a function's
address); a lea of such a place, a table of relative offsets, by a plain mark; the
alignment padding after a function's last instruction dropped), so that a library whose code only moved (files
renamed, link order changed, names tidied) compares equal. Functions are matched by
name; several local functions of one name compare as a sorted group. Prints the functions that differ, are missing
or are new, and exits 1 when any does.

With --follow-renames, --rename OLD=NEW (repeatable, applied in the order given) maps a part of a demangled name,
such as a namespace a function moved out of (--rename quillon::fft64::=quillon::fft::f64::): a function of the old
build that no body refers to (an entry reached only through a table or from outside the library) is paired with
the new function whose demangled name equals its own with the mappings applied, before its body is compared.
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


def function_addresses(path):
    out = subprocess.run(["nm", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    names = {}
    for line in out.splitlines():
        f = line.split()
        if len(f) == 3 and f[1] in "tTwW":
            names.setdefault(int(f[0], 16), f[2])
    return names


def reader(path):
    data = open(path, "rb").read()
    secs = sections(path)
    funcs = function_addresses(path)

    def read(addr, n):
        for vma, size, off in secs:
            if vma <= addr < vma + size:
                raw = data[off + addr - vma: off + addr - vma + n]
                if n == 8 and int.from_bytes(raw, "little") in funcs:
                    return "&" + funcs[int.from_bytes(raw, "little")]  # a function pointer: named, not placed
                return raw.hex()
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


SYMREF = re.compile(r"<([^<>+]+)((?:\+0x[0-9a-f]+)?)>")


def demangle(names):
    names = list(names)
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names) + "\n", check=True, capture_output=True,
                         text=True).stdout.splitlines()
    return dict(zip(names, out))


def pair_by_mapped_name(old, new, renames):
    """The pairs (old name -> new name) of the functions only one build has whose demangled names agree once the
    mappings are applied to the old one (only where the mapped name is unique on both sides)."""
    gone, added = old.keys() - new.keys(), new.keys() - old.keys()
    dg, da = demangle(sorted(gone)), demangle(sorted(added))

    def mapped(name):
        for a, b in renames:
            name = name.replace(a, b)
        return name

    by_new = collections.defaultdict(list)
    for n, d in da.items():
        by_new[d].append(n)
    by_old = collections.defaultdict(list)
    for o, d in dg.items():
        by_old[mapped(d)].append(o)
    return {os[0]: by_new[d][0] for d, os in by_old.items() if len(os) == 1 and len(by_new.get(d, ())) == 1}


def follow_renames(old, new, seeds=None):
    """Pairs the functions and data a moved body now names differently (a lambda or a function-local static is named
    after the function that holds it, so a formula moved into a template renames the template instances and objects
    it brings along). Starting from the functions of equal names, wherever two bodies differ only in the names they
    refer to, the two names are paired (one to one, each name unknown to the other build) and their bodies compared
    in turn. Returns the pairs (old name -> new name) and the names of the compared functions that differ."""
    pairs = {k: k for k in old.keys() & new.keys()}
    pairs.update(seeds or {})
    taken = set(pairs.values())
    work = sorted(pairs)
    changed = set()
    while work:
        k = work.pop()
        n = pairs[k]
        if k not in old or n not in new:
            continue  # a data object: its references matched; its bytes are read where they are constants
        ob, nb = old[k], new[n]
        same = len(ob) == len(nb)
        for b1, b2 in zip(ob, nb) if same else ():
            l1, l2 = b1.split("\n"), b2.split("\n")
            if len(l1) != len(l2):
                same = False
                break
            for x, y in zip(l1, l2):
                if x == y:
                    continue
                rx, ry = SYMREF.findall(x), SYMREF.findall(y)
                if SYMREF.sub("<>", x) != SYMREF.sub("<>", y) or len(rx) != len(ry):
                    same = False
                    break
                for (a, oa), (b, ob_) in zip(rx, ry):
                    if oa != ob_:
                        same = False
                    elif a in pairs:
                        same = same and pairs[a] == b
                    elif a in new or b in old or b in taken:
                        same = False
                    else:
                        pairs[a] = b
                        taken.add(b)
                        work.append(a)
                if not same:
                    break
            if not same:
                break
        if not same:
            changed.add(k)
    return pairs, changed


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--show", type=int, default=20, help="names to list per kind")
    ap.add_argument("--follow-renames", action="store_true",
                    help="pair functions and objects that only changed their names (see follow_renames)")
    ap.add_argument("--rename", action="append", default=[], metavar="OLD=NEW",
                    help="with --follow-renames: a mapping of demangled names (see above)")
    a = ap.parse_args()
    old, new = functions(a.old), functions(a.new)
    if a.follow_renames:
        seeds = pair_by_mapped_name(old, new, [r.split("=", 1) for r in a.rename]) if a.rename else {}
        pairs, changed = follow_renames(old, new, seeds)
        renamed = sorted(k for k in pairs if k != pairs[k] and k in old)
        gone = sorted(old.keys() - pairs.keys())
        added = sorted(new.keys() - set(pairs.values()))
        compared = sum(1 for k in pairs if k in old)
        print(f"{len(old)} functions before, {len(new)} after: {compared} compared, "
              f"{compared - len(changed)} identical ({len(renamed)} of them under a new name), "
              f"{len(changed)} changed, {len(gone)} gone, {len(added)} new; "
              f"{sum(1 for k in pairs if k != pairs[k] and k not in old)} renamed objects")
        if a.rename:
            print(f"{len(seeds)} of the functions under a new name paired by their mapped demangled names")
        for kind, names in (("changed", sorted(changed)), ("gone", gone), ("new", added)):
            for n in names[: a.show]:
                print(f"  {kind}: {n}")
            if len(names) > a.show:
                print(f"  ... {len(names) - a.show} more {kind}")
        return 1 if changed or gone or added else 0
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
