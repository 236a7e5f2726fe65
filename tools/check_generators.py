#!/usr/bin/env python3
"""Checks that the table generators of tools/ cannot give different tables on different processors.

The committed tables must be byte for byte what their generators write on any x86-64 machine, Intel or AMD. The C
library's transcendental functions do not promise that: glibc computes the long double ones with the x87
instructions f2xm1, fyl2x, fyl2xp1, fpatan, ..., whose last bits differ between processor makers, and a fit
amplifies a last-bit difference into the ninth digit of a coefficient. So every transcendental value a generator
uses comes from MPFR (C generators) or mpmath (Python generators), both correctly rounded and computed in integer
arithmetic; plain IEEE +, -, *, /, sqrt and the exact functions (fabs, floor, ldexp, frexp, nextafter, fma, ...) are
the same everywhere.

    tools/check_generators.py --bin <dir> [gen ...] [--python <script.py> ...]

For each C generator (the built binaries in --bin; by default every one that tools/regen_tables.py runs) the check
disassembles the binary with objdump and fails on
- an x87 transcendental instruction (f2xm1, fyl2x, fyl2xp1, fpatan, fptan, fsin, fcos, fsincos),
- a call of, or an undefined reference to, a libm transcendental function (sin, exp, log, pow, erf, tgamma, cbrt,
  hypot, ... with their f and l variants, the _FloatN forms and the __*_finite entries), or a definition of one
  (a statically linked libm).
For each Python generator (by default the .py generators of tools/regen_tables.py) it reads the source and fails
on a transcendental function of math, cmath or numpy (also imported by name or through an alias).
Each finding names the generator, the symbol or instruction, and where it is used. Exits 1 on any finding, or
when a generator is missing or objdump is not installed (nothing would have been checked).
"""
import argparse
import ast
import os
import re
import shutil
import subprocess
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, TOOLS)
import regen_tables  # noqa: E402  (the list of generators)

X87 = {"f2xm1", "fyl2x", "fyl2xp1", "fpatan", "fptan", "fsin", "fcos", "fsincos"}

# libm's functions that round a transcendental value (not correctly rounded, so not promised equal everywhere).
# sqrt, fabs, floor, ceil, round, rint, nearbyint, trunc, ldexp, frexp, scalbn, logb, ilogb, nextafter, fma,
# copysign, fmod, remainder, fmin and fmax are exact and stay allowed.
LIBM = ("sin cos tan sincos asin acos atan atan2 sinh cosh tanh asinh acosh atanh exp exp2 exp10 pow10 expm1 log "
        "log2 log10 log1p pow erf erfc tgamma lgamma lgamma_r gamma cbrt hypot j0 j1 jn y0 y1 yn "
        "cexp clog cpow csin ccos ctan casin cacos catan csinh ccosh ctanh casinh cacosh catanh cabs carg").split()
LIBM_SYMBOL = re.compile(r"^(?:__)?(%s)(?:f|l|f32|f64|f128|f32x|f64x)?(?:_finite)?$" % "|".join(LIBM))

MATH_NAMES = set("sin cos tan asin acos atan atan2 sinh cosh tanh asinh acosh atanh exp exp2 expm1 log log2 log10 "
                 "log1p pow erf erfc gamma lgamma cbrt hypot dist".split())
CMATH_NAMES = set("sin cos tan asin acos atan sinh cosh tanh asinh acosh atanh exp log log10 phase polar rect "
                  "sqrt".split())
NUMPY_NAMES = set("sin cos tan arcsin arccos arctan arctan2 sinh cosh tanh arcsinh arccosh arctanh exp exp2 expm1 "
                  "log log2 log10 log1p power float_power logaddexp logaddexp2 hypot sinc cbrt i0".split())
MODULES = {"math": MATH_NAMES, "cmath": CMATH_NAMES, "numpy": NUMPY_NAMES, "numpy.emath": NUMPY_NAMES,
           "numpy.lib.scimath": NUMPY_NAMES}

C_ADVICE = ("take the value from MPFR instead (mpfr_sin, mpfr_exp, mpfr_log, mpfr_pow, ... correctly rounded, so "
            "the same on every processor), or compute it with plain +, -, *, /")
PY_ADVICE = ("take the value from mpmath instead (mpmath.sin, mpmath.exp, ... at a set precision), or compute it "
             "with plain arithmetic")

FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\s")
TARGET = re.compile(r"<([^>+@]+)(?:@[^>+]*)?(?:\+0x[0-9a-f]+)?>")
PREFIXES = {"rep", "repz", "repe", "repnz", "repne", "lock", "data16", "addr32", "notrack", "bnd", "cs", "ds"}


def objdump(args, path):
    proc = subprocess.run(["objdump"] + args + [path], capture_output=True, text=True)
    if proc.returncode != 0 and args == ["-T"] and "not a dynamic object" in proc.stderr:
        return ""  # statically linked: its symbols are in the -t table
    if proc.returncode != 0:
        raise RuntimeError(proc.stderr.strip() or "objdump %s failed" % " ".join(args))
    return proc.stdout


def check_binary(path):
    """The findings of one C generator: (what, where) pairs."""
    findings = {}

    def add(what, where):
        findings.setdefault(what, set()).add(where)

    def called(name, caller):
        add("libm function %s" % name, "called from %s" % caller)

    # Symbols: undefined references (the dynamic libm) and definitions (a libm linked in statically).
    for line in objdump(["-T"], path).splitlines() + objdump(["-t"], path).splitlines():
        fields = line.split()
        if len(fields) < 4 or not re.match(r"^[0-9a-f]{8,}$", fields[0]):
            continue
        name = fields[-1].split("@")[0]
        if LIBM_SYMBOL.match(name):
            add("libm function %s" % name, "undefined reference" if "*UND*" in fields else "defined in the binary")

    # Instructions and calls, with the function they are in.
    function = "?"
    for line in objdump(["-d", "--no-show-raw-insn", "-w"], path).splitlines():
        m = FUNCTION.match(line)
        if m:
            function = m.group(1).split("@")[0]
            continue
        m = INSTRUCTION.match(line)
        if not m:
            continue
        words = line.split(":", 1)[1].split()
        while words and words[0] in PREFIXES:
            words.pop(0)
        if not words:
            continue
        mnemonic, operands = words[0], " ".join(words[1:])
        if mnemonic in X87:
            add("x87 instruction %s" % mnemonic, "in %s" % function)
        elif mnemonic.startswith(("call", "jmp")):
            t = TARGET.search(operands)
            if t and LIBM_SYMBOL.match(t.group(1)) and function != t.group(1):
                called(t.group(1), function)
    return {what: join_callers(where) for what, where in findings.items()}


def join_callers(where):
    """"called from a", "called from b", "undefined reference" -> "called from a and b; undefined reference"."""
    out = []
    for prefix in ("called from ", "in "):
        places = sorted(w[len(prefix):] for w in where if w.startswith(prefix))
        if places:
            out.append(prefix + " and ".join(places))
    return out + sorted(w for w in where if not w.startswith(("called from ", "in ")))


def module_of(node_value, aliases):
    """The module an expression like math / np / numpy.emath stands for, or None."""
    parts = []
    while isinstance(node_value, ast.Attribute):
        parts.append(node_value.attr)
        node_value = node_value.value
    if not isinstance(node_value, ast.Name) or node_value.id not in aliases:
        return None
    return ".".join([aliases[node_value.id]] + parts[::-1])


def check_python(path):
    """The findings of one Python generator: (what, where) pairs."""
    with open(path, encoding="utf-8") as f:
        tree = ast.parse(f.read(), path)
    findings = {}

    def add(what, node):
        findings.setdefault(what, set()).add("line %d" % node.lineno)

    aliases = {}
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            for a in node.names:
                if a.name in MODULES or a.name.split(".")[0] in ("math", "cmath", "numpy"):
                    if a.asname:
                        aliases[a.asname] = a.name
                    else:
                        aliases[a.name.split(".")[0]] = a.name.split(".")[0]
        elif isinstance(node, ast.ImportFrom) and node.module in MODULES:
            for a in node.names:
                if a.name == "*":
                    add("from %s import * (cannot tell which functions are used)" % node.module, node)
                elif a.name in MODULES[node.module]:
                    add("%s.%s" % (node.module, a.name), node)
                elif "%s.%s" % (node.module, a.name) in MODULES:
                    aliases[a.asname or a.name] = "%s.%s" % (node.module, a.name)
    for node in ast.walk(tree):
        if isinstance(node, ast.Attribute):
            module = module_of(node.value, aliases)
            if module in MODULES and node.attr in MODULES[module]:
                add("%s.%s" % (module, node.attr), node)
    return findings


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True, help="folder of the built C generators")
    parser.add_argument("generators", nargs="*", help="C generators to check (default: those of regen_tables.py)")
    parser.add_argument("--python", nargs="*", help="Python generators to check (default: those of regen_tables.py)")
    opts = parser.parse_args()

    c_gens = opts.generators or sorted({g for _, g, _ in regen_tables.TABLES if not g.endswith(".py")})
    py_gens = opts.python if opts.python is not None else sorted(
        {os.path.join(TOOLS, g) for _, g, _ in regen_tables.TABLES if g.endswith(".py")})
    if c_gens and not shutil.which("objdump"):
        sys.exit("check_generators: objdump not found (binutils; tools/deps.sh installs it)")

    bad = 0
    missing = 0
    for gen in c_gens:
        path = gen if os.sep in gen else os.path.join(opts.bin, gen)
        name = os.path.basename(path)
        if not os.path.isfile(path):
            missing += 1
            print("MISSING %s: not built (cmake --build <build dir> --target %s)" % (path, name))
            continue
        findings = check_binary(path)
        if not findings:
            print("%-24s no libm transcendental function, no x87 transcendental instruction" % name)
            continue
        bad += 1
        print("PROCESSOR-DEPENDENT %s:" % name)
        for what in sorted(findings):
            print("  %s (%s)" % (what, "; ".join(findings[what])))
        print("  -> %s" % C_ADVICE)
    for path in py_gens:
        name = os.path.basename(path)
        findings = check_python(path)
        if not findings:
            print("%-24s no transcendental function of math, cmath or numpy" % name)
            continue
        bad += 1
        print("PROCESSOR-DEPENDENT %s:" % name)
        for what in sorted(findings):
            print("  %s (%s)" % (what, ", ".join(sorted(findings[what], key=lambda w: int(w.split()[-1])))))
        print("  -> %s" % PY_ADVICE)
    if bad:
        print("%d generator(s) can write tables that differ between processors (the x87 instructions and libm's "
              "transcendental functions are not correctly rounded, and their last bits differ between processor "
              "makers)." % bad)
    return 1 if bad or missing else 0


if __name__ == "__main__":
    sys.exit(main())
