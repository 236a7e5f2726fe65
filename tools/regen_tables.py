#!/usr/bin/env python3
"""Reruns the table generators of tools/ and writes their tables into the source tree, or checks that the committed
tables are still exactly what the generators write.

    tools/regen_tables.py --bin <dir> [--source <dir>] [--check] [--jobs n] [--build-dir <dir>] [table ...]

--bin is the folder of the built C generators (tools/gen_*.c, built by CMake; `cmake --build build --target regen`
builds them and runs this script). The Python generators need mpmath: they run with this interpreter when it has
it, else with the system's /usr/bin/python3 (where the distribution's python3-mpmath package lives). Without --check every table
that differs is rewritten (an unchanged one is left alone, so nothing recompiles). With --check the source tree is
not touched: the tables are written into a temporary folder and compared byte for byte with the committed ones;
each stale table is named with the first lines that differ (the folder is kept for a look) and the exit status is 1.
Naming tables (their paths relative to the source tree) runs only those. A generator that fails (its own bound
checks, a missing library) fails the run.
"""
import argparse
import concurrent.futures
import difflib
import functools
import os
import shutil
import subprocess
import sys
import tempfile
import time

TOOLS = os.path.dirname(os.path.abspath(__file__))

# (table, generator, arguments): each generator writes its table to standard output. Listed slowest first so that
# a parallel run finishes early.
TABLES = [
    ("vecmath/erf/erfinv_tables.inc", "gen_erfinv_tables", []),
    ("vecmath/hyper/hyper_tables.inc", "gen_hyper_tables", []),
    ("vecmath/erf/erfc_tables.inc", "gen_erfc_tables", []),
    ("vecmath/complex/common/asinh_series.inc", "fit_asinh_series.py", []),
    ("vecmath/complex/common/ext_tables.inc", "gen_complex_tables", []),
    ("vecmath/complex/common/tan80_tables.inc", "gen_tan80_tables.py", []),
    ("fft/common/sine_table.inc", "gen_fft_sine.py", []),
    ("fft/common/sine_table_64f.inc", "gen_fft_sine.py", ["--double"]),
    ("vecmath/hyper/cosh_sinh_tables.inc", "gen_cosh_sinh_tables", []),
    ("vecmath/erf/erf_tables.inc", "gen_erf_tables", []),
    ("vecmath/trig/tan_tables.inc", "gen_tan_tables", []),
    ("vecmath/pow/pow_tables.inc", "gen_pow_tables", []),
    ("vecmath/tables.inc", "gen_vecmath_tables", []),
    ("vecmath/invtrig/atan_table.inc", "gen_vecmath_tables", ["atan"]),
]


@functools.lru_cache(maxsize=None)
def mpmath_python():
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and subprocess.run([candidate, "-c", "import mpmath"], capture_output=True).returncode == 0:
            return candidate
    sys.exit("regen_tables: no python3 with mpmath (tools/deps.sh installs python3-mpmath)")


def command(generator, args, bin_dir):
    if generator.endswith(".py"):
        return [mpmath_python(), os.path.join(TOOLS, generator)] + args
    return [os.path.join(bin_dir, generator)] + args


def run(table, generator, args, bin_dir):
    start = time.monotonic()
    proc = subprocess.run(command(generator, args, bin_dir), capture_output=True)
    return proc, time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", required=True, help="folder of the built C generators")
    parser.add_argument("--source", default=os.path.dirname(TOOLS), help="source tree (default: this checkout)")
    parser.add_argument("--build-dir", default="<build dir>", help="build tree named in the advice to rerun them")
    parser.add_argument("--check", action="store_true", help="compare only; exit 1 when a table is stale")
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)), help="generators run at once")
    parser.add_argument("tables", nargs="*", help="run only these tables")
    opts = parser.parse_args()

    chosen = [t for t in TABLES if not opts.tables or t[0] in opts.tables]
    unknown = set(opts.tables) - {t[0] for t in TABLES}
    if unknown:
        sys.exit("unknown table(s): %s" % ", ".join(sorted(unknown)))

    failed = 0
    stale = []
    scratch = tempfile.mkdtemp(prefix="quillon-tables-") if opts.check else None
    with concurrent.futures.ThreadPoolExecutor(max(1, opts.jobs)) as pool:
        futures = [(t, pool.submit(run, *t, opts.bin)) for t in chosen]
        for (table, generator, args), future in futures:
            proc, seconds = future.result()
            shown = " ".join(["tools/" + generator] + args)
            if proc.returncode != 0:
                failed += 1
                print("FAILED %s (exit status %d):\n%s" % (shown, proc.returncode,
                                                          proc.stderr.decode(errors="replace").rstrip()))
                continue
            path = os.path.join(opts.source, table)
            if opts.check:
                fresh = os.path.join(scratch, table)
                os.makedirs(os.path.dirname(fresh), exist_ok=True)
                with open(fresh, "wb") as f:
                    f.write(proc.stdout)
                with open(fresh, "rb") as f:
                    generated = f.read()
            else:
                generated = proc.stdout
            try:
                with open(path, "rb") as f:
                    committed = f.read()
            except FileNotFoundError:
                committed = None
            if committed == generated:
                print("%-44s matches %s (%.1f s)" % (table, shown, seconds))
            elif opts.check:
                stale.append(table)
                print("STALE %s: not what %s writes" % (table, shown))
                old = [] if committed is None else committed.decode(errors="replace").splitlines()
                diff = list(difflib.unified_diff(old, generated.decode(errors="replace").splitlines(),
                                                 "committed/" + table, "generated/" + table, n=1, lineterm=""))
                print("\n".join(diff[:24] + (["..."] if len(diff) > 24 else [])))
            else:
                with open(path, "wb") as f:
                    f.write(proc.stdout)
                print("%-44s rewritten by %s (%.1f s)" % (table, shown, seconds))
    if scratch and not stale:
        shutil.rmtree(scratch)
    if stale:
        print("the generated tables are in %s" % scratch)
        print("stale: %s" % " ".join(stale))
        print("%d table(s) differ from their generators. When the generator change is meant, rewrite the tables with"
              "\n  cmake --build %s --target regen\nand commit them with it (results change with them); "
              "otherwise restore the committed table or the generator." % (len(stale), opts.build_dir))
    return 1 if failed or stale else 0


if __name__ == "__main__":
    sys.exit(main())
