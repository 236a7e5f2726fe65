#!/usr/bin/env python3
"""Check that the kernel slots of libQuillon.Elemfun hold their formulas' code.

    tools/check_kernel_slots.py LIB.so

A generated kernel slot (elemfun/kernel_slots/<table name>.h) forwards to the selector of its kernel file
(<table name>Kernel<vm::Accuracy>, vecmath/slot.h), which the compiler is meant to fold into it. A selector the
compiler kept as a function of its own leaves the slot a jump to it: more code on every call, and not the code the
slot had when it was written out by hand. Fails, naming them, when the library defines a selector (or a helper
selector taking the flavour, such as DivKernel<bool, Accuracy>) as a function.
"""
import re
import subprocess
import sys

# A function whose own name ends in <..., (quillon::<code>::vm::Accuracy)N>(parameters): a selector instance, not
# a lambda or a loop instantiated inside one (those continue after the selector's parameters).
SELECTOR = re.compile(r"::[A-Za-z0-9_]*Kernel<[^<>]*\(quillon::[A-Z0-9]+::vm::Accuracy\)\d+>\([^()]*\)( \[clone [^]]*\])*$")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = subprocess.run(["nm", "-C", "--defined-only", sys.argv[1]], check=True, capture_output=True,
                         text=True).stdout
    functions = [line.split(" ", 2)[2] for line in out.splitlines()
                 if len(line.split(" ", 2)) == 3 and line.split(" ", 2)[1] in "tTwW"]
    slots = [f for f in functions if re.search(r"::own_tuls_[cs]\w+_(EX|E7|U8|Y8|E9|L9)_(LA|HA|A11)\(", f)]
    kept = sorted(f for f in functions if SELECTOR.search(f))
    for f in kept:
        print(f"selector kept as a function: {f}")
    print(f"{len(slots)} kernel slots, {len(kept)} selectors kept as functions")
    return 1 if kept or not slots else 0


if __name__ == "__main__":
    sys.exit(main())
