#!/usr/bin/env python3
"""Compiles and runs every program printed in the user documentation, against an installed tree.

    tools/check_doc_programs.py --build build --cc cc --cxx c++ [--libdir lib] README.md docs/guide.md

Every fenced code block of the given Markdown files must say what it is in its info string (the word after the
opening fence):

    ```c            a complete program: compiled as C99 and as C++17 with -Wall -Wextra -Werror (the C build also
                    with -pedantic) against the installed headers and libraries, then run; it must exit with 0
    ```c fragment   C code that is a part of something larger (not compiled)
    ```sh           commands;  ```text  output;  ```cmake  CMake code

A block without an info string or with any other one fails the check, so no C code can be printed that is neither
compiled nor marked as a fragment. The libraries are installed into a temporary prefix first (cmake --install, as
tools/check_install.sh does); the programs are built with the flags pkg-config gives for both libraries and run with
LD_LIBRARY_PATH set to the installed library folder. Compiling and running is done in parallel.

A ```sh block that follows a program (before the next program) and builds it (a line naming `<file>.c`, the
install prefix written as /opt/quillon) is run as printed too, with the program saved as that file and the temporary
prefix in place of /opt/quillon: the build line the text gives must work as well.

A file that is installed (the guide, under share/doc/quillon) may link only to installed files: each relative link
of its installed copy must name a file of the installed tree.
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

KINDS = {"c": "program", "c fragment": "fragment", "sh": "other", "text": "other", "cmake": "other"}
FENCE = re.compile(r"^ {0,3}(```+|~~~+)(.*)$")
BUILDS = re.compile(r"(\w+)\.c\b")
LINK = re.compile(r"\]\(([^)\s]+)\)")


def blocks(path):
    """(line number, info string, code) of each fenced block of a Markdown file."""
    found = []
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m:
            i += 1
            continue
        fence, info, start = m.group(1), m.group(2).strip(), i + 1
        j = start
        close = re.compile(r"^ {0,3}" + re.escape(fence[0]) + "{" + str(len(fence)) + r",}\s*$")
        while j < len(lines) and not close.match(lines[j]):
            j += 1
        if j == len(lines):
            raise SystemExit(f"{path}:{start}: code block is not closed")
        found.append((start, info, "\n".join(lines[start:j]) + "\n"))
        i = j + 1
    return found


def run(cmd, env=None, timeout=120):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env, timeout=timeout)
    return p.returncode, p.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--cc", default="cc")
    ap.add_argument("--cxx", default="c++")
    ap.add_argument("--cmake", default="cmake")
    ap.add_argument("--libdir", default="lib")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()

    programs, errors = [], []
    for path in args.files:
        counts = {"program": 0, "fragment": 0, "other": 0}
        for line, info, code in blocks(path):
            kind = KINDS.get(info)
            if kind is None:
                errors.append(f"{path}:{line}: code block with info string '{info}': say what it is "
                              f"({', '.join(repr(k) for k in KINDS)})")
                continue
            counts[kind] += 1
            if kind == "program":
                programs.append([f"{os.path.basename(path)}:{line}", code, None])
            elif info == "sh" and programs and programs[-1][0].startswith(os.path.basename(path) + ":") \
                    and programs[-1][2] is None and "/opt/quillon" in code and BUILDS.search(code):
                programs[-1][2] = code
        print(f"{path}: {counts['program']} programs, {counts['fragment']} fragments, {counts['other']} other blocks")
    if errors:
        print("\n".join(errors))
        return 1

    tmp = tempfile.mkdtemp(prefix="quillon-docprograms.")
    try:
        prefix = os.path.join(tmp, "prefix")
        rc, out = run([args.cmake, "--install", args.build, "--prefix", prefix])
        if rc != 0:
            print(out)
            print("FAIL: install into a temporary prefix")
            return 1
        libdir = os.path.join(prefix, args.libdir)
        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(libdir, "pkgconfig"))
        rc, flags = run(["pkg-config", "--cflags", "--libs", "quillon-waveprim", "quillon-elemfun"], env=env)
        if rc != 0:
            print(flags)
            print("FAIL: pkg-config")
            return 1
        flags = flags.split()
        run_env = dict(os.environ, LD_LIBRARY_PATH=libdir)

        dead = []
        for path in args.files:
            installed = os.path.join(prefix, "share", "doc", "quillon", os.path.basename(path))
            if not os.path.isfile(installed):
                continue
            with open(installed, encoding="utf-8") as f:
                text = f.read()
            for target in LINK.findall(text):
                if re.match(r"^[a-z]+:", target) or target.startswith("#"):
                    continue
                if not os.path.isfile(os.path.join(os.path.dirname(installed), target.split("#")[0])):
                    dead.append(f"{path}: the link to {target} names no installed file")
        if dead:
            print("\n".join(dead))
            return 1

        def check(index, name, code, build_line):
            """Builds one program both ways and runs each build, then runs its printed build line if it has one;
            returns (name, failure text or None, output)."""
            src_c = os.path.join(tmp, f"p{index}.c")
            src_cpp = os.path.join(tmp, f"p{index}.cpp")
            for src in (src_c, src_cpp):
                with open(src, "w", encoding="utf-8") as f:
                    f.write(code)
            builds = [
                ("C99", [args.cc, "-std=c99", "-Wall", "-Wextra", "-Werror", "-pedantic", src_c]),
                ("C++17", [args.cxx, "-std=c++17", "-Wall", "-Wextra", "-Werror", src_cpp]),
            ]
            output = ""
            for lang, cmd in builds:
                exe = os.path.join(tmp, f"p{index}_{lang.lower().replace('+', 'x')}")
                rc, out = run(cmd + flags + ["-lm", "-o", exe])
                if rc != 0:
                    return name, f"does not compile as {lang}:\n{out}", ""
                try:
                    rc, out = run([exe], env=run_env, timeout=30)
                except subprocess.TimeoutExpired:
                    return name, f"{lang} build did not finish in 30 s", ""
                if rc != 0:
                    return name, f"{lang} build exited with {rc}:\n{out}", ""
                output = out
            if build_line:
                here = os.path.join(tmp, f"line{index}")
                os.mkdir(here)
                with open(os.path.join(here, BUILDS.search(build_line).group(1) + ".c"), "w", encoding="utf-8") as f:
                    f.write(code)
                script = build_line.replace("/opt/quillon", prefix)
                p = subprocess.run(["bash", "-e", "-c", script], cwd=here, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, text=True, timeout=60)
                if p.returncode != 0:
                    return name, f"its printed build line fails:\n{script}\n{p.stdout}", ""
                name += " and its build line"
            return name, None, output

        failed = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(2, os.cpu_count() or 2)) as pool:
            jobs = [pool.submit(check, i, *program) for i, program in enumerate(programs)]
            for job in jobs:
                name, failure, output = job.result()
                if failure:
                    failed += 1
                    print(f"FAIL {name}: {failure}")
                else:
                    first = output.strip().split("\n")[0] if output.strip() else "(no output)"
                    print(f"ok   {name} (C99 and C++17): {first}")
        print(f"{len(programs) - failed} passed, {failed} failed")
        return 1 if failed else 0
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
