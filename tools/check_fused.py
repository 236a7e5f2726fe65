#!/usr/bin/env python3
"""Checks that no function of the shared libraries runs a fused multiply-add where its results must come from
separately rounded products and sums.

The build compiles with -ffp-contract=off, so a * b + c written in the source stays two roundings. Fused steps are
written on purpose (simd::Fma, std::fma, the vector-math kernels' Fused/MulAdd) where a result is defined with one
rounding. But GCC's vectoriser still turns complex arithmetic (a*c - b*d, a*d + b*c side by side) into vfmaddsub
and vfmsubadd when the level has FMA, whatever the contraction setting: the last bit of such results then differs
from the other levels and from the formula.

The check disassembles every function of each library (level entries, internal functions, template instances and
local helpers alike) and reports:
- a fused multiply-add instruction (vfmadd*, vfmsub*, vfnmadd*, vfnmsub*, vfmaddsub*, vfmsubadd*) in a function of a
  level below l9 (Waveprim mx..e9, the vector-math codes EX..E9): those levels have no FMA at all;
- one in any other function that the allowlist below does not name.

usage: check_fused.py [--folders BUILD_DIR] [--list] LIB.so [LIB.so ...]
  --folders BUILD_DIR  group the reported functions by the source folder that defines them, read off the l9/L9
                       objects of the build tree (BUILD_DIR/CMakeFiles/*_l9.dir, *_L9.dir)
  --list               also print every function that holds a fused instruction, allowlisted or not
Exits 1 when a function is reported, or when a library shows no function at all (its disassembly was not read as
expected: nothing would have been checked).
"""
import collections
import glob
import os
import re
import subprocess
import sys

# The places whose results are defined with fused multiply-adds. Each entry: a pattern searched for in the demangled
# name (clone suffixes removed), the fused instructions it may hold (PLAIN: vfmadd, vfmsub, vfnmadd, vfnmsub; ALL:
# the add-subtract forms vfmaddsub and vfmsubadd too, which the vectoriser also makes on its own from complex
# arithmetic, so only kernels that write them explicitly may hold them), and why.
PLAIN = r"^vfn?m(add|sub)\d"
ALL = r"^v(fn?m(add|sub)|fmaddsub|fmsubadd)\d"
ANON = r"(\(anonymous namespace\)::)?"
L9 = r"quillon::l9::" + ANON
ALLOWLIST = [
    # --- Waveprim: element-wise arithmetic ----------------------------------------------------------------------------
    (L9 + r"(tulsMulC_32fc(_I)?|ownsMulC_32fc_Overlap)\(", ALL,
     "complex times a constant: at l9 each part is one fused multiply-add of one product with the other rounded"),
    (L9 + r"ownsMul_32fc_Checked\(", ALL,
     "complex products: at l9 each part keeps one product exact inside one fused multiply-add"),
    (L9 + r"tulsAddProductC?_32f\(", PLAIN, "real product accumulation: one fused multiply-add per element at l9"),
    (L9 + r"(tulsAddProduct_32s_Sfs|DoubleKernel<true>)", PLAIN,
     "32-bit scaled product accumulation: the double-precision sum of product and accumulator is fused at l9"),
    (L9 + r"DevFastL9\(", PLAIN, "fast standard deviation: the l9 kernel accumulates the squares with fused steps"),
    (L9 + r"(tulsMagnitude_(32f|32fc|32sc_Sfs)|tulsPowerSpectr_32f|PowerInterleaved<true>)", PLAIN,
     "magnitudes and power spectra: re*re plus the rounded im*im with one rounding at l9"),
    (L9 + r"(tulsDiv_32f\(|DivWideKernel<.*2>|PatchPass<.*2>)", PLAIN,
     "real division: the l9 refinement of the reciprocal estimate (error, correction and quotient) is fused"),
    (L9 + r"(tulsSqrt_32f\(|ownsSqrtTail_32f\()", PLAIN,
     "real square root: the l9 Newton step from the reciprocal-root estimate is fused"),
    (L9 + r"tulsSqr_32fc\(", PLAIN,
     "complex square: at l9 the real part is re*re minus the rounded im*im and the imaginary part re*im plus the "
     "rounded re*im, one rounding each"),
    # --- generators, windows, Goertzel ---------------------------------------------------------------------------------
    (L9 + r"tuls(VectorSlope|VectorRamp)_", PLAIN, "slope and ramp: offset plus slope times index in one rounding at l9"),
    (L9 + r"tuls(Tone|Triangle)_Direct_32fc?\(", PLAIN, "tone and triangle generators: the l9 recurrences fuse"),
    (L9 + r"tulsRand(Uniform|Gauss)_Direct_32f\(", PLAIN, "random generators: the l9 scaling steps fuse"),
    (L9 + r"tulsGoertz(Two)?_32fc?\(", PLAIN, "Goertzel: the l9 recurrence and final products fuse"),
    (L9 + r"(I0\(double\)|Lane<true>\(float, float, float, float\))", PLAIN,
     "Kaiser window: the l9 Bessel series and window lanes fuse"),
    # --- IIR filters -----------------------------------------------------------------------------------------------------
    (L9 + r"(Filter(Sections)?\(float const\*, float\*, int, IIRState\*\)|Order2\(|tulsIIROne_32f\(|"
          r"BlockCascade\(IIRState\*, float const\*|CascadeChunk<|StepsOrder(Fixed<\d+(, (true|false))?>)?\(|StepsSections<\d+>\()",
     PLAIN,
     "real IIR filtering: the l9 one-sample steps (runs of them too) and block kernels fuse their multiply-adds "
     "(cascade blocks: the first two outputs and the delay rebuild of each section)"),
    (L9 + r"Filter\(Complex32f const\*, Complex32f\*, int, IIRState\*\)", PLAIN,
     "complex IIR block filter: the l9 scalar steps of the block method (first outputs, delay-line rebuild) fuse; "
     "its one-sample steps do not (no add-subtract forms allowed)"),
    (L9 + r"ownsIIRSetTaps(_32f|_BiQuad_32f|_BiQuad_32fc|64f_32f|64fc_32fc)\(", PLAIN,
     "IIR tap preparation: the l9 look-ahead tables of real states, of cascades and of double-precision taps fuse "
     "(complex arbitrary-order taps do not)"),
    (L9 + r"ownsIIRBlock(BiQuad)?_64f?c?32fc?\(", PLAIN,
     "IIR filtering with double-precision taps: the l9 block kernels fuse"),
    # --- FIR filters ---------------------------------------------------------------------------------------------------
    (L9 + r"ownsFIRDirect_32f\(", PLAIN, "single-precision FIR, real taps: the l9 direct kernel fuses its tap products"),
    (L9 + r"Run<\(quillon::l9::" + ANON + r"Form\)[26]>\(Complex32f const\*, Complex32f const\*", PLAIN,
     "single-precision FIR, complex taps: the l9 direct kernel's tap forms fuse each product into its sum"),
    (L9 + r"(RealWide<(double|float)>|RealNarrowL9\(|Each<.*RealNarrowL9)", PLAIN,
     "FIR with double-precision real taps: the l9 tap-group forms fuse (and so does the kernel that narrows to "
     "single precision)"),
    (L9 + r"ComplexWide<Complex(32|64)f>", PLAIN,
     "FIR with double-precision complex taps: the l9 block and pair forms fuse"),
    (L9 + r"BlockL9<\d+>\(double const\*, double const\*, double const\*, double\*, int, bool\)", PLAIN,
     "FIR with double-precision taps, the unrolled short-tap kernels: the l9 blocks fuse"),
    (L9 + r"OneComplex\(FIRState const\*, Complex64f const\*, int\)", PLAIN,
     "one-sample FIR with double-precision complex taps: the l9 step fuses"),
    (L9 + r"fir_road::OverlapSave<.*Widening<Complex64f>", PLAIN,
     "FIR with double-precision complex taps, FFT road: the l9 spectrum product fuses its multiply-add and "
     "multiply-subtract"),
    # --- convolution and correlation -------------------------------------------------------------------------------
    (L9 + r"(tulsConvBiased_32f\(|TriangleAvx\()", PLAIN,
     "biased convolution: the l9 fixed tap counts and the first sums of the triangular kernel fuse"),
    (L9 + r"(RealGroup<8>|ComplexPartialSums\()", PLAIN,
     "autocorrelation: the l9 groups of eight real lags and blocks of four complex lags fuse their leading terms"),
    (L9 + r"xcorr::avx::(Full|Tri)<(true|false)>", PLAIN,
     "cross-correlation: the l9 full-overlap kernels' group forms and the last terms of the first lags of each "
     "block of the partial-overlap kernels fuse"),
    # --- FFT engines -----------------------------------------------------------------------------------------------------
    (L9 + r"ownsMulPackConj_32f_I\(", PLAIN,
     "Pack spectrum times conjugate: at l9 a*c + rounded b*d and b*c - rounded a*d in one rounding each"),
    (L9 + r"(fft::f32::codelets::|fft::kernels::|Engine<.*>::SplitPass<)", PLAIN,
     "single-precision FFT: the l9 codelets, radix passes and real split passes fuse their twiddle products"),
    (L9 + r"fft::f64::codelets::avx::Complex(Plain|Scaled)<", ALL,
     "double-precision FFT, l9 complex codelets: twiddle products fused; e - i o formed as fmsubadd(e, 1, o), "
     "whose product by one is exact (one rounding of the sum)"),
    (L9 + r"(fft::f64::codelets::yreal::|fft::f64::quad::|fft::f64::blocks::|large::)", PLAIN,
     "double-precision FFT: the l9 real codelets, split radix passes (quad-split kernels and the passes they share "
     "with the pair-split ones) and large-order passes fuse their twiddle products"),
    (L9 + r"(RealPastCodelets<false>|ownsRealPostFwd_64f\()", PLAIN,
     "double-precision real FFT, forward post-pass: the l9 four-bin steps fuse their products"),
    # --- DCT -------------------------------------------------------------------------------------------------------------
    (L9 + r"(Roads\(quillon::dct::Record const\*|Transform\(float const\*, float\*, DCTSpec_32f const\*)", PLAIN,
     "DCT at l9: the two-product steps of the 4- and 8-point codelets, of the chirp road (split or merge step and "
     "twiddles) and the first twiddle pair of the power-of-two road are one fused multiply-add each (MulAdd in "
     "transforms/dct); the direct road and the other power-of-two twiddles round every product"),
    # --- Elemfun ---------------------------------------------------------------------------------------------------------
    (r"quillon::L9::cfast::", PLAIN,
     "complex fast loops (sin, cos, tan, sinh, cosh, tanh, ...): double-precision evaluations whose polynomial and "
     "reduction steps fuse as their stated error bounds assume; a result is used only when its float rounding is "
     "decided, so the fused steps never reach a stored bit"),
    (r"quillon::L9::", PLAIN,
     "vector-math L9 kernels and their lane routines: the L9 formulas fuse their polynomial and correction steps "
     "(vm::Fused, vm::MulAdd); none writes the add-subtract forms"),
]

FUSED = re.compile(r"^v(fn?m(add|sub)|fmaddsub|fmsubadd)")
LINE_FUNC = re.compile(r"^[0-9a-f]+ <(.+)>:$")
LEVELS_LOW = ("mx", "m7", "u8", "n8", "y8", "e9", "EX", "E7", "U8", "Y8", "E9")
LEVEL_NS = re.compile(r"quillon::(mx|m7|u8|n8|y8|e9|l9|EX|E7|U8|Y8|E9|L9)::")
LEVEL_PREFIX = re.compile(r"^(mx|m7|u8|n8|y8|e9|l9)_")
CLONE = re.compile(r" \[clone [^\]]*\]|\.cold$|\.part\.\d+$")


def level_of(name):
    m = LEVEL_NS.search(name) or LEVEL_PREFIX.match(name)
    return m.group(1) if m else None


def plain(name):
    """The name without its level namespace or prefix and without the compiler's clone suffixes."""
    name = CLONE.sub("", name)
    name = LEVEL_NS.sub("", name, count=1)
    return LEVEL_PREFIX.sub("", name, count=1)


def scan(path):
    """function name -> set of the fused mnemonics it holds; and the number of functions read."""
    dump = subprocess.Popen(["objdump", "-d", "-C", "--no-show-raw-insn", path], stdout=subprocess.PIPE)
    # grep keeps the function headers and the lines whose instruction starts with "vf": far less for Python to read.
    out = subprocess.run(["grep", "-E", r"^[0-9a-f]+ <|\svf"], stdin=dump.stdout, capture_output=True,
                         text=True).stdout
    dump.stdout.close()
    if dump.wait() != 0:
        raise SystemExit(f"{path}: objdump failed")
    found = collections.defaultdict(set)
    count = 0
    cur = None
    for line in out.splitlines():
        if line[:1] != " ":
            m = LINE_FUNC.match(line)
            if m:
                cur = m.group(1)
                count += 1
            continue
        tab = line.find("\t")
        if tab < 0 or cur is None:
            continue
        text = line[tab + 1:]
        if FUSED.match(text):
            found[cur].add(text.split(None, 1)[0])
    return found, count


def folders_of(build_dir):
    """demangled symbol -> set of source folders (relative to the source tree) of the l9/L9 objects defining it."""
    objs = []
    for d in glob.glob(os.path.join(build_dir, "CMakeFiles", "*_l9.dir")) + \
            glob.glob(os.path.join(build_dir, "CMakeFiles", "*_L9.dir")):
        for root, _, files in os.walk(d):
            objs += [(os.path.join(root, f), os.path.relpath(root, d)) for f in files if f.endswith(".o")]
    result = collections.defaultdict(set)
    if not objs:
        return result
    folder = {p: f for p, f in objs}
    out = subprocess.run(["nm", "-A", "-C", "--defined-only"] + [p for p, _ in objs], capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        m = re.match(r"^(.*?\.o):[0-9a-f]+ [tTwW] (.+)$", line)
        if m and m.group(1) in folder:
            result[plain(m.group(2))].add(folder[m.group(1)])
    return result


def main():
    args = sys.argv[1:]
    build_dir = None
    list_all = False
    libs = []
    while args:
        a = args.pop(0)
        if a == "--folders" and args:
            build_dir = args.pop(0)
        elif a == "--list":
            list_all = True
        else:
            libs.append(a)
    if not libs:
        print(__doc__)
        return 2
    allow = [(re.compile(p), re.compile(m), why) for p, m, why in ALLOWLIST]
    bad = []       # (library, function, mnemonics, why)
    listed = []
    used = set()
    empty = 0
    for path in libs:
        found, count = scan(path)
        if count == 0:
            print(f"{path}: no functions found in the disassembly")
            empty += 1
            continue
        for func, mnems in sorted(found.items()):
            lvl = level_of(func)
            name = CLONE.sub("", func)
            entry = next((i for i, (p, _, _) in enumerate(allow) if p.search(name)), None)
            listed.append((path, func, mnems, entry))
            if lvl in LEVELS_LOW:
                bad.append((path, func, mnems, f"level {lvl} has no fused multiply-add"))
            elif entry is None:
                bad.append((path, func, mnems, "not on the allowlist"))
            elif any(not allow[entry][1].match(m) for m in mnems):
                bad.append((path, func, {m for m in mnems if not allow[entry][1].match(m)},
                            "allowlisted for the plain fused forms only"))
            else:
                used.add(entry)
    where = folders_of(build_dir) if build_dir else None

    def show(rows, label):
        if where is None:
            for path, func, mnems, why in rows:
                print(f"{os.path.basename(path)}: {label}: {func}: {' '.join(sorted(mnems))} ({why})")
            return
        groups = collections.defaultdict(list)
        for row in rows:
            groups[", ".join(sorted(where.get(plain(row[1]), {"(folder unknown)"})))].append(row)
        for g in sorted(groups):
            print(f"{g}:")
            for path, func, mnems, why in groups[g]:
                print(f"  {os.path.basename(path)}: {func}: {' '.join(sorted(mnems))} ({why})")

    if list_all:
        show([(p, f, m, "allowed: " + ALLOWLIST[e][2] if e is not None else "not allowed")
              for p, f, m, e in listed], "fused")
        print()
    if bad:
        show(bad, "fused multiply-add")
    for i, (p, _, _) in enumerate(ALLOWLIST):
        if i not in used:
            print(f"note: allowlist entry matches no fused function: {p}")
    n = len(bad) + empty
    print("fused arithmetic:", "ok" if n == 0 else f"{n} problem{'' if n == 1 else 's'}")
    return 1 if n else 0


if __name__ == "__main__":
    sys.exit(main())
