#!/usr/bin/env python3
"""Generate the exported surface of libQuillon.Waveprim from surface/*.list.

Writes (only when the content changes, so that builds stay incremental):
  <out>/include/quillon/status.h        status code constants
  <out>/include/quillon/waveprim_ops.h  declarations of every exported operation and query
  <out>/level_entries.h                 per-level entry declarations (included inside a level namespace)
  <out>/dispatch.cpp                    slot tables, dispatchers and index-offset forms
  <out>/status_table.inc                rows of the status text table
  <out>/exports.map                     linker version script
  <out>/exports.txt                     exported names, one per line (for the host test)
  <out>/operations.txt                  every operation of the table with its state (op/todo)
"""
import argparse
import os
import re
import sys

LEVELS = ["mx", "m7", "u8", "n8", "y8", "e9", "l9"]

# element code -> (C type, bytes per index step)
ELEMENT = {
    "8u": ("uint8_t", 1), "8s": ("int8_t", 1),
    "16u": ("uint16_t", 2), "16s": ("int16_t", 2), "16f": ("Float16", 2),
    "24u": ("uint8_t", 1), "24s": ("uint8_t", 1), "1u": ("uint8_t", 1),
    "32u": ("uint32_t", 4), "32s": ("int32_t", 4), "32f": ("float", 4), "16sc": ("Complex16s", 4),
    "64u": ("uint64_t", 8), "64s": ("int64_t", 8), "64f": ("double", 8),
    "32sc": ("Complex32s", 8), "32fc": ("Complex32f", 8),
    "64sc": ("Complex64s", 16), "64fc": ("Complex64f", 16),
}
CODE_RE = re.compile(r"(?<![A-Za-z0-9_])(8u|8s|16u|16s|16f|24u|24s|1u|32u|32s|32f|16sc|64u|64s|64f|32sc|32fc|64sc|64fc)(?![A-Za-z0-9_])")


class SurfaceError(Exception):
    pass


class Arg:
    def __init__(self, text, where):
        text = text.strip()
        m = re.match(r"^(.*?)([A-Za-z_][A-Za-z0-9_]*)\s*(\[\]|\[\?\])?$", text)
        if not m or not m.group(1).strip():
            raise SurfaceError(f"{where}: cannot read argument '{text}'")
        self.raw_type = m.group(1).strip()
        self.name = m.group(2)
        mark = m.group(3)
        self.is_array = mark is not None
        self.keeps_null = mark == "[?]"
        codes = CODE_RE.findall(self.raw_type)
        self.ctype = CODE_RE.sub(lambda mm: ELEMENT[mm.group(1)][0], self.raw_type)
        self.ctype = re.sub(r"\s*\*", "*", self.ctype)
        if self.is_array:
            if len(codes) != 1 or "*" not in self.raw_type:
                raise SurfaceError(f"{where}: array argument '{text}' needs a pointer to one element code")
            self.step = ELEMENT[codes[0]][1]

    def decl(self):
        return f"{self.ctype} {self.name}"


class Op:
    def __init__(self, kind, subsystem, result, name, args, slots, where):
        self.kind = kind            # op, todo, query
        self.subsystem = subsystem
        self.result = result
        self.name = name
        self.args = args
        self.slots = slots
        self.where = where

    @property
    def built(self):
        return self.kind in ("op", "query")

    @property
    def dispatched(self):
        return self.kind == "op"

    def params(self):
        return ", ".join(a.decl() for a in self.args) if self.args else "void"

    def arg_types(self):
        return ", ".join(a.ctype for a in self.args)

    def call_args(self):
        return ", ".join(a.name for a in self.args)

    def slot_levels(self):
        """For each slot, the level whose entry serves it."""
        first = {}
        out = []
        for i, letter in enumerate(self.slots):
            first.setdefault(letter, LEVELS[i])
            out.append(first[letter])
        return out


LINE_RE = re.compile(r"^(op|todo|query)\s+(.*?)\b(tul[A-Za-z0-9_]+)\s*\((.*)\)\s*(slots=([A-Z]{7}))?\s*$")


def split_args(text):
    text = text.strip()
    if text in ("", "void"):
        return []
    return [t for t in text.split(",")]


def read_lists(directory):
    ops = []
    seen = {}
    for fname in sorted(os.listdir(directory)):
        if not fname.endswith(".list") or fname == "status.list":
            continue
        subsystem = None
        path = os.path.join(directory, fname)
        with open(path, encoding="ascii") as f:
            for lineno, line in enumerate(f, 1):
                where = f"{fname}:{lineno}"
                line = line.split("#", 1)[0].strip()
                if not line:
                    continue
                m = re.match(r'^subsystem\s+(\d+)\s+"[^"]*"$', line)
                if m:
                    subsystem = int(m.group(1))
                    continue
                m = LINE_RE.match(line)
                if not m:
                    raise SurfaceError(f"{where}: cannot read line '{line}'")
                if subsystem is None:
                    raise SurfaceError(f"{where}: operation before the subsystem line")
                kind, result, name, argtext, _, slots = m.groups()
                result = result.strip() or "StatusCode"
                result = CODE_RE.sub(lambda mm: ELEMENT[mm.group(1)][0], result)
                result = re.sub(r"\s*\*", "*", result)
                if name in seen:
                    raise SurfaceError(f"{where}: {name} already listed at {seen[name]}")
                seen[name] = where
                args = [Arg(a, where) for a in split_args(argtext)]
                if kind == "query" and slots:
                    raise SurfaceError(f"{where}: a query is not dispatched and has no slots")
                ops.append(Op(kind, subsystem, result, name, args, slots or "ABCCDEF", where))
    return ops


def read_status(path):
    rows = []
    with open(path, encoding="ascii") as f:
        for lineno, line in enumerate(f, 1):
            if line.startswith("#") or not line.strip():
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 3:
                raise SurfaceError(f"status.list:{lineno}: expected three tab-separated fields")
            code, name, text = int(parts[0]), parts[1], parts[2]
            if '"' in text or "\\" in text:
                raise SurfaceError(f"status.list:{lineno}: quote or backslash in the text")
            rows.append((code, None if name == "-" else name, text))
    codes = [r[0] for r in rows]
    if codes != sorted(codes) or len(set(codes)) != len(codes):
        raise SurfaceError("status.list: codes must be strictly ascending")
    return rows


def c_string(text):
    return '"' + text + '"'


def gen_status_header(rows):
    out = ["/* Status codes of the Quillon libraries. Generated from surface/status.list: do not edit. */",
           "#ifndef QUILLON_STATUS_H", "#define QUILLON_STATUS_H", "",
           "enum TulStatusCode {"]
    named = [r for r in rows if r[1]]
    for i, (code, name, _) in enumerate(named):
        sep = "," if i + 1 < len(named) else ""
        out.append(f"  {name} = {code}{sep}")
    out += ["};", "", "#endif /* QUILLON_STATUS_H */", ""]
    return "\n".join(out)


def gen_status_table(rows):
    out = ["// Generated from surface/status.list: do not edit."]
    for code, _, text in rows:
        out.append(f"{{{code}, {c_string(text)}}},")
    return "\n".join(out) + "\n"


def idx_params(op):
    parts = []
    for a in op.args:
        parts.append(a.decl())
        if a.is_array:
            parts.append(f"int {a.name}Idx")
    return ", ".join(parts) if parts else "void"


def gen_ops_header(ops):
    out = ["/* Exported operations of libQuillon.Waveprim. Generated from the surface lists: do not edit. */",
           "#ifndef QUILLON_WAVEPRIM_OPS_H", "#define QUILLON_WAVEPRIM_OPS_H", "",
           '#include "quillon/types.h"', "",
           "#ifdef __cplusplus", 'extern "C" {', "#endif", ""]
    sub = None
    for op in ops:
        if not op.built:
            continue
        if op.subsystem != sub:
            sub = op.subsystem
            out.append(f"/* ---- subsystem {sub} ---- */")
        out.append(f"QUILLON_API {op.result} {op.name}({op.params()});")
        if op.dispatched:
            out.append(f"QUILLON_API {op.result} {op.name}_Idx({idx_params(op)});")
    out += ["", "#ifdef __cplusplus", "}", "#endif", "", "#endif /* QUILLON_WAVEPRIM_OPS_H */", ""]
    return "\n".join(out)


def gen_level_entries(ops):
    out = ["// Per-level entries of every dispatched operation. Generated from the surface lists: do not edit.",
           "// Included inside a level namespace (quillon::mx, quillon::m7, ...); no include guard on purpose."]
    for op in ops:
        if op.dispatched:
            out.append(f"{op.result} {op.name}({op.params()});")
    return "\n".join(out) + "\n"


def gen_dispatch(ops):
    out = ["// Dispatchers and index-offset forms of libQuillon.Waveprim.",
           "// Generated from the surface lists: do not edit.",
           "#include <cstdint>",
           '#include "quillon/waveprim.h"',
           '#include "frame/dispatch.h"', ""]
    for lv in LEVELS:
        out.append(f"namespace quillon::{lv} {{")
        out.append('#include "level_entries.h"')
        out.append("}")
    out.append("")
    out.append("namespace {")
    out.append("template <class T> inline T* quillonAt(T* p, int idx, std::intptr_t step) {")
    out.append("  return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(p) + "
               "static_cast<std::uintptr_t>(static_cast<std::intptr_t>(idx) * step));")
    out.append("}")
    out.append("template <class T> inline T* quillonAtKeepNull(T* p, int idx, std::intptr_t step) {")
    out.append("  return p ? quillonAt(p, idx, step) : p;")
    out.append("}")
    out.append("}  // namespace")
    out.append("")
    for op in ops:
        if not op.dispatched:
            continue
        fn_t = f"{op.result} (*)({op.arg_types()})"
        entries = ", ".join(f"&quillon::{lv}::{op.name}" for lv in op.slot_levels())
        out.append(f"static {fn_t.replace('(*)', '(*const kSlots_' + op.name + '[7])')} = {{{entries}}};")
        out.append(f'extern "C" {op.result} {op.name}({op.params()}) {{')
        out.append(f"  return kSlots_{op.name}[quillon::frame::CurrentLevel()]({op.call_args()});")
        out.append("}")
        call = []
        for a in op.args:
            if a.is_array:
                helper = "quillonAtKeepNull" if a.keeps_null else "quillonAt"
                call.append(f"{helper}({a.name}, {a.name}Idx, {a.step})")
            else:
                call.append(a.name)
        out.append(f'extern "C" {op.result} {op.name}_Idx({idx_params(op)}) {{')
        out.append(f"  return {op.name}({', '.join(call)});")
        out.append("}")
        out.append("")
    return "\n".join(out) + "\n"


def exported_names(ops):
    names = []
    for op in ops:
        if op.built:
            names.append(op.name)
        if op.dispatched:
            names.append(op.name + "_Idx")
    return sorted(names)


def gen_version_script(names):
    out = ["/* Exports of libQuillon.Waveprim. Generated from the surface lists: do not edit. */", "{", "  global:"]
    out += [f"    {n};" for n in names]
    out += ["  local:", "    *;", "};", ""]
    return "\n".join(out)


def write_if_changed(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    try:
        with open(path, encoding="ascii") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="ascii") as f:
        f.write(text)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--lists", required=True, help="folder holding the *.list files")
    ap.add_argument("--out", required=True, help="output folder")
    args = ap.parse_args()
    try:
        ops = read_lists(args.lists)
        rows = read_status(os.path.join(args.lists, "status.list"))
    except SurfaceError as e:
        print(f"gen_surface: {e}", file=sys.stderr)
        return 1
    names = exported_names(ops)
    o = args.out
    write_if_changed(os.path.join(o, "include/quillon/status.h"), gen_status_header(rows))
    write_if_changed(os.path.join(o, "include/quillon/waveprim_ops.h"), gen_ops_header(ops))
    write_if_changed(os.path.join(o, "level_entries.h"), gen_level_entries(ops))
    write_if_changed(os.path.join(o, "dispatch.cpp"), gen_dispatch(ops))
    write_if_changed(os.path.join(o, "status_table.inc"), gen_status_table(rows))
    write_if_changed(os.path.join(o, "exports.map"), gen_version_script(names))
    write_if_changed(os.path.join(o, "exports.txt"), "\n".join(names) + "\n")
    write_if_changed(os.path.join(o, "operations.txt"),
                     "".join(f"{op.kind}\t{op.subsystem}\t{op.name}\t{''.join(op.slot_levels()) if op.kind != 'query' else '-'}\n" for op in ops))
    return 0


if __name__ == "__main__":
    sys.exit(main())
