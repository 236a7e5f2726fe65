#!/usr/bin/env python3
"""Checks that no level entry of a shared library can return to its caller with the upper halves of the YMM
registers in use.

Code that runs 256-bit instructions must end with vzeroupper before it returns to code that may run SSE
instructions; otherwise the caller pays a transition (hundreds of cycles per call on some processors, or a false
dependency on every SSE instruction on others). The compiler adds vzeroupper itself, except in functions that take
or return 256-bit vectors by value: when such a function is reached by a tail call from an entry, the entry returns
with the upper halves in use.

The check disassembles the library and follows every path of every function: an instruction that names a YMM
register puts the upper halves in use, vzeroupper and vzeroall clear them, a direct call takes the summary of its
callee, a jump into another function (a tail call or a split-off cold part) continues there. A function leaks when
a path from its entry, entered with clean upper halves, reaches a return with the halves in use. Indirect calls and
jumps through tables are followed where the table is within the function (switches), calls and jumps through a
pointer slot that the loader fills (the vector-math kernel tables) go to the slot's initial target, and any other
indirect call is taken to leave the state as it was.

usage: check_upper_state.py LIB.so [LIB.so ...]
Reports every leaking level entry (quillon::<level>::tul... in Waveprim, <level>_tul... in Elemfun), and exits 1 when
there is one, or when a library shows no level entry at all (its disassembly was not read as expected).
"""
import bisect
import re
import struct
import subprocess
import sys

LINE_FUNC = re.compile(r"^([0-9a-f]+) <(.+)>:$")
LINE_INSN = re.compile(r"^\s+([0-9a-f]+):\s+(.*)$")
TARGET = re.compile(r"^([0-9a-f]+) <")
SLOT = re.compile(r"^\*-?0x[0-9a-f]+\(%rip\)\s+#\s+([0-9a-f]+)")
# Level entries: quillon::<level>::tul... (Waveprim), <level>_tul... (the vector-math library's level entries).
ENTRY = re.compile(r"^(_ZN7quillon[0-9]+[A-Za-z0-9]+[0-9]+tul|(mx|m7|u8|n8|y8|e9|l9)_tul)")


def sections(path):
    """(address, file offset, size) of every section that occupies the file."""
    out = subprocess.run(["readelf", "-SW", path], capture_output=True, text=True, check=True).stdout
    result = []
    for line in out.splitlines():
        m = re.match(r"^\s*\[\s*\d+\]\s+(\S+)\s+(\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+([0-9a-f]+)", line)
        if m and m.group(2) != "NOBITS":
            result.append((int(m.group(3), 16), int(m.group(4), 16), int(m.group(5), 16)))
    return result


def reader(path):
    data = open(path, "rb").read()
    secs = sections(path)

    def read_i32(addr):
        for a, off, size in secs:
            if a <= addr and addr + 4 <= a + size:
                return struct.unpack_from("<i", data, off + addr - a)[0]
        return None
    return read_i32


def relative_relocations(path):
    """Address -> target of every R_X86_64_RELATIVE relocation (the pointers of the kernel tables)."""
    out = subprocess.run(["readelf", "-rW", path], capture_output=True, text=True, check=True).stdout
    result = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 4 and parts[2] == "R_X86_64_RELATIVE":
            result[int(parts[0], 16)] = int(parts[3], 16)
    return result


def disassemble(path):
    out = subprocess.run(["objdump", "-d", "--no-show-raw-insn", path], capture_output=True, text=True,
                         check=True).stdout
    starts = {}   # function name -> entry address
    insns = {}    # address -> (mnemonic, operands)
    order = []    # addresses in order
    owner = {}    # address -> function name
    cur = None
    for line in out.splitlines():
        m = LINE_FUNC.match(line)
        if m:
            cur = m.group(2)
            starts[cur] = int(m.group(1), 16)
            continue
        m = LINE_INSN.match(line)
        if not m or cur is None:
            continue
        text = m.group(2).strip()
        if not text or text.startswith("("):
            continue
        parts = text.split(None, 1)
        mnem = parts[0]
        ops = parts[1] if len(parts) > 1 else ""
        while mnem in ("rep", "repz", "repnz", "lock", "notrack", "bnd", "data16", "cs", "ds") and ops:
            parts = ops.split(None, 1)
            mnem = parts[0]
            ops = parts[1] if len(parts) > 1 else ""
        a = int(m.group(1), 16)
        insns[a] = (mnem, ops)
        order.append(a)
        owner[a] = cur
    nxt = {order[i]: order[i + 1] for i in range(len(order) - 1)}
    return starts, insns, nxt, owner, order


def direct_target(ops):
    m = TARGET.match(ops)
    return int(m.group(1), 16) if m else None


def slot_address(ops):
    """The address of the pointer that a jump or call through a rip-relative slot reads (a kernel table's slot)."""
    m = SLOT.match(ops)
    return int(m.group(1), 16) if m else None


def analyse(path):
    starts, insns, nxt, owner, order = disassemble(path)
    by_addr = {a: f for f, a in starts.items()}
    # Block starts of each function: where an indirect jump (a switch) may land.
    after_stop = {}
    for a, (mn, ops) in insns.items():
        if mn in ("jmp", "ret", "ud2") or mn.startswith("ret"):
            b = nxt.get(a)
            if b is not None and owner.get(b) == owner[a]:
                after_stop.setdefault(owner[a], []).append(b)
    read_i32 = reader(path)
    relocs = relative_relocations(path)
    fstarts = sorted(starts.values())
    prev = {}
    for i in range(1, len(order)):
        prev[order[i]] = order[i - 1]

    def extent(func):
        """The address range of func with its split-off parts (func.cold and the like)."""
        ranges = []
        for f in (func, func + ".cold"):
            if f in starts:
                a = starts[f]
                i = bisect.bisect_right(fstarts, a)
                ranges.append((a, fstarts[i] if i < len(fstarts) else 1 << 64))
        return ranges

    def table_targets(a):
        """The targets of a jump through a table of 32-bit offsets from its base (the compiler's switches), or
        None when the jump is not one."""
        b = a
        for _ in range(16):
            b = prev.get(b)
            if b is None or owner.get(b) != owner[a]:
                return None
            mn, ops = insns[b]
            m = re.match(r"^lea\s+-?0x[0-9a-f]+\(%rip\),%\w+\s+#\s+([0-9a-f]+)", mn + " " + ops)
            if m:
                base = int(m.group(1), 16)
                break
        else:
            return None
        func = owner[a].split(".cold")[0]
        ranges = extent(func)
        targets = []
        for k in range(1024):
            v = read_i32(base + 4 * k)
            if v is None:
                break
            t = base + v
            if t not in insns or not any(lo <= t < hi for lo, hi in ranges):
                break
            targets.append(t)
        return targets or None

    # Each instruction read once into what the walk needs: its effect on the upper halves, how control leaves it,
    # and where to (an index into order, or -1 outside the disassembly).
    index = {a: i for i, a in enumerate(order)}
    CLEAN, DIRTY = 1, 2                                   # effect
    FALL, RET, STOP, CALL, JUMP, BRANCH, TABLE = range(7)  # control
    effect, control, target, callee_of = [], [], [], []
    for a in order:
        mn, ops = insns[a]
        effect.append(CLEAN if mn in ("vzeroupper", "vzeroall") else DIRTY if "%ymm" in ops else 0)
        t, callee = -1, None
        if mn.startswith("ret"):
            ctrl = RET
        elif mn == "ud2" or mn == "hlt":
            ctrl = STOP
        elif mn.startswith("call"):
            ctrl = CALL
            d = direct_target(ops)
            if d is None and slot_address(ops) is not None:
                d = relocs.get(slot_address(ops))
            callee = by_addr.get(d) if d is not None else None
        elif mn.startswith("j"):
            d = direct_target(ops)
            ctrl = JUMP if mn == "jmp" else BRANCH
            if d is None and slot_address(ops) is not None:  # through a kernel table's slot
                d = relocs.get(slot_address(ops))
                if d is None:
                    ctrl = STOP
            if d is None and ctrl != STOP:
                ctrl = TABLE
            elif d is not None:
                t = index.get(d, -1)
        else:
            ctrl = FALL
        control.append(ctrl)
        target.append(t)
        callee_of.append(callee)
    count = len(order)

    tables = {}
    leaky = set()

    passes = set()  # functions that, entered with the halves in use, may return so

    def leaks(func, entry=False):
        """Whether a path from func's entry (clean, or in use when entry is true) reaches a return in use."""
        seen = set()  # 2 * index + dirty
        first = index.get(starts[func], -1)
        work = [(first, entry)] if first >= 0 else []
        while work:
            i, dirty = work.pop()
            while True:
                key = 2 * i + dirty
                if key in seen:
                    break
                seen.add(key)
                e = effect[i]
                if e:
                    dirty = e == DIRTY
                ctrl = control[i]
                if ctrl == RET:
                    if dirty:
                        return True
                    break
                if ctrl == STOP:
                    break
                if ctrl == CALL:
                    callee = callee_of[i]
                    if callee in leaky:
                        dirty = True
                    elif dirty and callee is not None and not entry and callee not in passes:
                        dirty = False  # the callee ends the use on every path
                elif ctrl == TABLE:  # its targets, or else every block start of this function
                    a = order[i]
                    if a not in tables:
                        tables[a] = [index[b] for b in (table_targets(a) or after_stop.get(owner[a], []))]
                    for b in tables[a]:
                        work.append((b, dirty))
                    break
                elif ctrl != FALL:  # within the function, a tail call or a cold part alike
                    if target[i] >= 0:
                        work.append((target[i], dirty))
                    if ctrl == JUMP:
                        break
                i += 1
                if i == count:
                    break
        return False

    changed = True
    while changed:
        changed = False
        for f in starts:
            if f not in passes and leaks(f, True):
                passes.add(f)
                changed = True
        for f in starts:
            if f not in leaky and leaks(f):
                leaky.add(f)
                changed = True
    entries = [f for f in starts if ENTRY.match(f)]
    return len(entries), sorted(f for f in leaky if ENTRY.match(f))


def main():
    bad = 0
    for path in sys.argv[1:]:
        count, leaking = analyse(path)
        if count == 0:  # the disassembly was not read as expected: nothing would be checked
            print(f"{path}: no level entries found in the disassembly")
            bad += 1
        for f in leaking:
            name = subprocess.run(["c++filt", f], capture_output=True, text=True).stdout.strip()
            print(f"{path}: returns with the upper YMM halves in use: {name}")
            bad += 1
    print("upper state:", "ok" if bad == 0 else f"{bad} entr{'y' if bad == 1 else 'ies'} leak")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
