#!/usr/bin/env python3
"""Generate the exported surface of libQuillon.Waveprim from surface/*.list (or, with --library elemfun, that of
libQuillon.Elemfun from surface/elemfun/*.list; see gen_elemfun below).

Writes (only when the content changes, so that builds stay incremental):
  <out>/include/quillon/status.h        status code constants
  <out>/include/quillon/waveprim_ops.h  declarations of every exported operation and query
  <out>/level_entries.h                 per-level entry declarations of every list (included inside a level
                                        namespace: the dispatchers, tests that call entries of several levels)
  <out>/level_entries/<name>.h          the entries of one list (surface/NN_<name>.list) in the namespace of the
                                        level being compiled, for the level sources that call them
  <out>/dispatch.cpp                    slot tables, dispatchers and index-offset forms
  <out>/status_table.inc                rows of the status text table
  <out>/exports.map                     linker version script
  <out>/exports.txt                     exported names, one per line (for the host test)
  <out>/operations.txt                  every operation of the table with its state (op/todo)
With --library elemfun, also the per-list kernel declarations (elemfun/kernel_decls/<list>.h) and per-function
kernel slot definitions (elemfun/kernel_slots/<table name>.h, see SLOTS_BY_HAND).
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


LINE_RE = re.compile(r"^(op|todo|query)\s+(.*?)\b(tul[A-Za-z0-9_]+)\s*\((.*)\)((?:\s+[a-z]+=\S+)*)\s*$")
ATTRS = ("slots", "shape", "block", "kernels", "costs")


def split_args(text):
    text = text.strip()
    if text in ("", "void"):
        return []
    return [t for t in text.split(",")]


def list_name(fname):
    """The name of a list's own generated headers: surface/03_addsub.list -> addsub."""
    m = re.fullmatch(r"(?:\d+_)?([a-z][a-z0-9_]*)\.list", fname)
    if not m:
        raise SurfaceError(f"{fname}: a list is named NN_<lowercase name>.list")
    return m.group(1)


def read_lists(directory):
    ops = []
    seen = {}
    names = {}
    for fname in sorted(os.listdir(directory)):
        if not fname.endswith(".list") or fname == "status.list":
            continue
        lname = list_name(fname)
        if lname in names:
            raise SurfaceError(f"{fname}: the name '{lname}' is taken by {names[lname]}")
        names[lname] = fname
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
                kind, result, name, argtext, attrtext = m.groups()
                attrs = {}
                for item in attrtext.split():
                    key, value = item.split("=", 1)
                    if key not in ATTRS or key in attrs:
                        raise SurfaceError(f"{where}: unknown or repeated attribute '{key}'")
                    attrs[key] = value
                slots = attrs.pop("slots", None)
                if slots is not None and not re.fullmatch(r"[A-Z]{7}", slots):
                    raise SurfaceError(f"{where}: slots= needs seven letters")
                result = result.strip() or "StatusCode"
                result = CODE_RE.sub(lambda mm: ELEMENT[mm.group(1)][0], result)
                result = re.sub(r"\s*\*", "*", result)
                if name in seen:
                    raise SurfaceError(f"{where}: {name} already listed at {seen[name]}")
                seen[name] = where
                args = [Arg(a, where) for a in split_args(argtext)]
                if kind == "query" and slots:
                    raise SurfaceError(f"{where}: a query is not dispatched and has no slots")
                op = Op(kind, subsystem, result, name, args, slots or "ABCCDEF", where)
                op.attrs = attrs
                op.list = lname
                ops.append(op)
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
           "// Included inside a level namespace (quillon::mx, quillon::m7, ...); no include guard on purpose.",
           "// Level sources include the header of the list they call instead (level_entries/<name>.h)."]
    for op in ops:
        if op.dispatched:
            out.append(f"{op.result} {op.name}({op.params()});")
    return "\n".join(out) + "\n"


def lists_in_order(ops):
    names = []
    for op in ops:
        if op.list not in names:
            names.append(op.list)
    return names


def gen_list_entries(ops, name):
    """The entries of one list, declared in the namespace of the level being compiled. A level source includes the
    header of each list whose entries it calls from another file (defining an entry needs no declaration), so a
    change to one list recompiles only the sources that call into it."""
    out = [f"// Level entries of the operations of surface/*_{name}.list. Generated from the surface lists: do not edit.",
           "// Included by the level sources that call them (the entry of their own level, not the dispatcher).",
           "#pragma once", "",
           "#if !defined(QUILLON_LEVEL_NS)",
           '#error "level entries are declared for level sources (frame/level.h)"',
           "#endif", "",
           "#include <cstdint>", "",
           '#include "quillon/status.h"',
           '#include "quillon/types.h"', "",
           "namespace quillon::QUILLON_LEVEL_NS {", ""]
    for op in ops:
        if op.dispatched and op.list == name:
            out.append(f"{op.result} {op.name}({op.params()});")
    out += ["", "}  // namespace quillon::QUILLON_LEVEL_NS"]
    return "\n".join(out) + "\n"


# The address of element `idx` of an array; a null array stays null, so the operation reports it as it would
# for the plain form (a null pointer moved by an index would otherwise reach the operation as a wild address).
IDX_HELPER = [
    "template <class T> inline T* quillonAtKeepNull(T* p, int idx, std::intptr_t step) {",
    "  if (!p) return p;",
    "  return reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(p) + "
    "static_cast<std::uintptr_t>(static_cast<std::intptr_t>(idx) * step));",
    "}"]


def idx_call(op):
    call = []
    for a in op.args:
        call.append(f"quillonAtKeepNull({a.name}, {a.name}Idx, {a.step})" if a.is_array else a.name)
    return ", ".join(call)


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
    out += IDX_HELPER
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
                call.append(f"quillonAtKeepNull({a.name}, {a.name}Idx, {a.step})")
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


# ---------------------------------------------------------------------------------------------------------------
# libQuillon.Elemfun: every row carries shape=, block=, kernels= (18 slots, table code by table code, LA HA A11,
# each the home of the kernel as <CODE>_<FLAVOUR>) and costs= (18 figures in the same order).

CODES = ["EX", "E7", "U8", "Y8", "E9", "L9"]
FLAVOURS = ["LA", "HA", "A11"]
LEVEL_CODE = {"mx": "EX", "m7": "E7", "u8": "U8", "n8": "U8", "y8": "Y8", "e9": "E9", "l9": "L9"}
SHAPES = {"unary": ["src", "dst"], "two": ["src", "src", "dst"], "twodst": ["src", "dst", "dst"],
          "const": ["src", "value", "dst"]}


class MathFn:
    def __init__(self, op):
        a = op.attrs
        for key in ("shape", "block", "kernels", "costs"):
            if key not in a:
                raise SurfaceError(f"{op.where}: {key}= missing")
        self.op = op
        m = re.fullmatch(r"tuls([A-Za-z0-9]+?)_(32fc|32f)(_A24)?", op.name)
        if not m:
            raise SurfaceError(f"{op.where}: not a vector-math function name")
        self.tab = ("c" if m.group(2) == "32fc" else "s") + m.group(1)
        self.shape = a["shape"]
        if self.shape not in SHAPES:
            raise SurfaceError(f"{op.where}: unknown shape {self.shape}")
        kinds = ["src" if (x.is_array and x.ctype.startswith("const")) else "dst" if x.is_array else "value"
                 for x in op.args[:-1]]
        if kinds != SHAPES[self.shape] or op.args[-1].ctype != "int":
            raise SurfaceError(f"{op.where}: arguments do not have the shape {self.shape}")
        self.block = int(a["block"])
        self.slots = a["kernels"].split(",")
        self.costs = a["costs"].split(",")
        if len(self.slots) != 18 or len(self.costs) != 18:
            raise SurfaceError(f"{op.where}: 18 kernels and 18 costs needed")
        for k in self.slots:
            if not re.fullmatch(r"(EX|E7|U8|Y8|E9|L9)_(LA|HA|A11)", k):
                raise SurfaceError(f"{op.where}: bad kernel slot {k}")
        for t in range(6):
            seen = {}
            for f in range(3):
                k, c = self.slots[3 * t + f], self.costs[3 * t + f]
                if seen.setdefault(k, c) != c:
                    raise SurfaceError(f"{op.where}: {k} carries two costs in table {CODES[t]}")

    def kernel(self, slot):
        return f"own_tuls_{self.tab}_{slot}"

    def kernels(self):
        return sorted(set(self.slots), key=lambda k: (CODES.index(k.split("_")[0]), k))

    def table(self, t, kind):
        return f"own_tuls_{self.tab}_{CODES[t]}_{kind}"

    def names(self):
        name = self.op.name
        out = [name, name + "_Idx"] + [f"{lv}_{name}" for lv in LEVELS]
        out += [self.table(t, kind) for t in range(6) for kind in ("ttab", "ctab")]
        return out


def elemfun_functions(ops):
    fns = [MathFn(op) for op in ops if op.kind != "query"]
    blocks = sorted(f.block for f in fns)
    if blocks != list(range(len(fns))):
        raise SurfaceError("elemfun: block= must number the functions 0, 1, 2, ... without gaps")
    return sorted(fns, key=lambda f: f.block)


def elemfun_all_names(ops, fns):
    names = [op.name for op in ops if op.kind == "query"]
    for f in fns:
        names += f.names()
    return sorted(names)


def elemfun_exported(ops, fns):
    names = [op.name for op in ops if op.kind == "query"]
    for f in fns:
        if f.op.kind == "op":
            names += f.names()
    return sorted(names)


def gen_elemfun_header(ops, fns):
    out = ["/* Exported functions and tables of libQuillon.Elemfun. Generated from the surface lists: do not edit. */",
           "#ifndef QUILLON_ELEMFUN_OPS_H", "#define QUILLON_ELEMFUN_OPS_H", "",
           '#include "quillon/types.h"', "",
           "#ifdef __cplusplus", 'extern "C" {', "#endif", ""]
    for op in ops:
        if op.kind == "query":
            out.append(f"QUILLON_API {op.result} {op.name}({op.params()});")
    for f in sorted(fns, key=lambda f: (f.op.subsystem, f.op.name)):
        op = f.op
        if op.kind != "op":
            continue
        out.append(f"QUILLON_API {op.result} {op.name}({op.params()});")
        out.append(f"QUILLON_API {op.result} {op.name}_Idx({idx_params(op)});")
        for lv in LEVELS:
            out.append(f"QUILLON_API {op.result} {lv}_{op.name}({op.params()});")
        for t in range(6):
            out.append(f"QUILLON_API extern MathKernelTable {f.table(t, 'ttab')};")
            out.append(f"QUILLON_API extern MathCostTable {f.table(t, 'ctab')};")
    out += ["", "#ifdef __cplusplus", "}", "#endif", "", "#endif /* QUILLON_ELEMFUN_OPS_H */", ""]
    return "\n".join(out)


def gen_elemfun_kernel_decls(fns, name):
    """The kernels of the built functions of one list that the kernel-table code being compiled defines. A kernel
    source includes the header of each list whose kernels it calls from another file (defining a kernel needs no
    declaration), so a change to one list recompiles only the sources that call into it."""
    out = [f"// Kernels of the vector-math functions of surface/elemfun/*_{name}.list, by table code. Generated from the",
           "// surface lists: do not edit. Included by the kernel sources that call them.",
           "#pragma once", "",
           "#if !defined(QUILLON_CODE) || !defined(QUILLON_CODE_NS)",
           '#error "kernels are declared for kernel sources (vecmath/code.h)"',
           "#endif", "",
           "#include <cstdint>", "",
           '#include "quillon/status.h"',
           '#include "quillon/types.h"', "",
           "namespace quillon::QUILLON_CODE_NS {", ""]
    for t, code in enumerate(CODES):
        decls = []
        for f in fns:
            if f.op.kind != "op" or f.op.list != name:
                continue
            for k in f.kernels():
                if k.startswith(code + "_"):
                    decls.append(f"{f.op.result} {f.kernel(k)}({f.op.params()});")
        if decls:
            out += [f"#if QUILLON_CODE == QUILLON_CODE_{code}"] + decls + ["#endif"]
    out += ["", "}  // namespace quillon::QUILLON_CODE_NS"]
    return "\n".join(out) + "\n"


# Functions whose kernel slots are still defined by hand in their kernel files; every other built function gets
# elemfun/kernel_slots/<table name>.h (gen_elemfun_kernel_slots), which its kernel file includes. Remove a name here
# once its kernel file selects its formulas in <table name>Kernel<Accuracy> and includes that header.
SLOTS_BY_HAND = {
    "cPowx",  # vecmath/complex/element_loop.cpp: forwarded, its stack frame would be laid out differently
}


# The slots of one table code are defined LA, HA, A11. The compiler instantiates the formulas in the order their
# slots are defined, and that order reaches its register allocation: the functions below keep the order their
# hand-written slots had, so that their code stays what it was.
SLOT_ORDER = {fn: ("HA", "LA", "A11")
              for fn in ("sCbrt", "sInvCbrt", "sCosh", "cSqrt", "sAtan", "sAtan2", "sAtanh", "sAcos", "sAsin")}
SLOT_ORDER["sLog10"] = ("HA", "A11", "LA")


def gen_elemfun_kernel_slots(f):
    """The kernel slots of one built function for the table code being compiled, as its row's kernels= column names
    them: each forwards to the selector of its kernel file, <table name>Kernel<vm::Accuracy> (vecmath/slot.h), which
    the compiler folds into it, so the slot's code is the formula's own. Included at the end of the kernel file,
    outside its namespace; a slot whose formula the selector lacks stops the build (vm::NoKernel), a function whose
    kernel file does not include its header fails the link of the library, naming the slot."""
    op = f.op
    sel = f"{f.tab}Kernel"
    out = [f"// Kernel slots of {op.name} (surface/elemfun/{op.where.split(':')[0]}, kernels= column) for the table code",
           f"// being compiled, each forwarding to {sel}<vm::Accuracy> of the kernel file that includes this header.",
           "// Generated from the surface lists: do not edit.",
           "#pragma once", "",
           "#if !defined(QUILLON_CODE) || !defined(QUILLON_CODE_NS)",
           '#error "kernel slots are defined by kernel sources (vecmath/code.h)"',
           "#endif", "",
           "namespace quillon::QUILLON_CODE_NS {", ""]
    for code in CODES:
        defs = []
        order = SLOT_ORDER.get(f.tab, FLAVOURS)
        for k in sorted(set(f.slots), key=lambda k: order.index(k.split("_")[1])):
            c, flavour = k.split("_")
            if c == code:
                defs.append(f"{op.result} {f.kernel(k)}({op.params()}) {{\n"
                            f"  return {sel}<vm::Accuracy::k{flavour}>({op.call_args()});\n}}")
        if defs:
            out += [f"#if QUILLON_CODE == QUILLON_CODE_{code}"] + defs + ["#endif"]
    out += ["", "}  // namespace quillon::QUILLON_CODE_NS"]
    return "\n".join(out) + "\n"


def gen_elemfun_dispatch(ops, fns):
    out = ["// Kernel and cost tables, per-level entries, dispatchers and index-offset forms of libQuillon.Elemfun.",
           "// Generated from the surface lists: do not edit.",
           "#include <cstddef>", "#include <cstdint>",
           '#include "quillon/elemfun.h"',
           '#include "frame/dispatch.h"', ""]
    for t, code in enumerate(CODES):
        decls = []
        for f in fns:
            if f.op.kind == "op":
                decls += [f"{f.op.result} {f.kernel(k)}({f.op.params()});" for k in f.kernels() if k.startswith(code)]
        if decls:
            out += [f"namespace quillon::{code} {{"] + decls + ["}"]
    out += ["", "namespace {", ""]
    out += IDX_HELPER
    out += ["", "struct AnyTable {", "  void (*slot[3])();", "  float cost[3];", "  uint32_t zero;", "};"]
    for f in fns:
        if f.op.kind != "op":
            continue
        out += [f"struct Table_{f.tab} {{", f"  {f.op.result} (*slot[3])({f.op.arg_types()});",
                "  float cost[3];", "  uint32_t zero;", "};"]
    out += ["", "struct ElemfunTables {"]
    for f in fns:
        ty = f"Table_{f.tab}" if f.op.kind == "op" else "AnyTable"
        out.append(f"  {ty} b{f.block}[6];  // {f.op.name}")
    out += ["};", "static_assert(sizeof(ElemfunTables) == %d * 240);" % len(fns), "", "}  // namespace", ""]
    out.append("// One block of 240 bytes per function (six kernel tables, each followed by its cost table), in one")
    out.append("// writable object; the exported table names are aliases into it.")
    out.append('extern "C" {')
    out.append("__attribute__((visibility(\"hidden\"), aligned(64), used)) ElemfunTables quillon_elemfun_tables = {")
    for f in fns:
        rows = []
        for t in range(6):
            costs = ", ".join(f"{float(c)!r}f" for c in f.costs[3 * t:3 * t + 3])
            if f.op.kind == "op":
                ks = ", ".join(f"&quillon::{f.slots[3 * t + i].split('_')[0]}::{f.kernel(f.slots[3 * t + i])}"
                               for i in range(3))
            else:
                ks = "nullptr, nullptr, nullptr"
            rows.append(f"{{{{{ks}}}, {{{costs}}}, 0}}")
        out.append(f"    {{{', '.join(rows)}}},")
    out.append("};")
    out.append("}")
    out.append("")
    out.append("asm(")
    for f in fns:
        if f.op.kind != "op":
            continue
        for t in range(6):
            for kind, off, size in (("ttab", 0, 24), ("ctab", 24, 16)):
                n = f.table(t, kind)
                at = f.block * 240 + t * 40 + off
                out.append(f'    ".globl {n}\\n\\t.type {n}, @object\\n\\t.size {n}, {size}\\n'
                           f'\\t.set {n}, quillon_elemfun_tables + {at}\\n"')
    out.append('    "");')
    out.append("")
    for f in fns:
        op = f.op
        if op.kind != "op":
            continue
        for lv in LEVELS:
            t = CODES.index(LEVEL_CODE[lv])
            out.append(f'extern "C" {op.result} {lv}_{op.name}({op.params()}) {{')
            out.append(f"  return __atomic_load_n(&quillon_elemfun_tables.b{f.block}[{t}].slot[1], __ATOMIC_RELAXED)"
                       f"({op.call_args()});")
            out.append("}")
        fn_t = f"{op.result} (*const kEntries_{op.name}[7])({op.arg_types()})"
        out.append(f"static {fn_t} = {{{', '.join(f'&{lv}_{op.name}' for lv in LEVELS)}}};")
        out.append(f'extern "C" {op.result} {op.name}({op.params()}) {{')
        out.append(f"  return kEntries_{op.name}[quillon::QUILLON_FRAME_NS::CurrentLevel()]({op.call_args()});")
        out.append("}")
        out.append(f'extern "C" {op.result} {op.name}_Idx({idx_params(op)}) {{')
        out.append(f"  return {op.name}({idx_call(op)});")
        out.append("}")
        out.append("")
    return "\n".join(out) + "\n"


def gen_elemfun(ops, o):
    fns = elemfun_functions(ops)
    exported = elemfun_exported(ops, fns)
    write_if_changed(os.path.join(o, "include/quillon/elemfun_ops.h"), gen_elemfun_header(ops, fns))
    for name in lists_in_order([f.op for f in fns]):
        write_if_changed(os.path.join(o, f"elemfun/kernel_decls/{name}.h"), gen_elemfun_kernel_decls(fns, name))
    slots = {f"{f.tab}.h": f for f in fns if f.op.kind == "op" and f.tab not in SLOTS_BY_HAND}
    for name, f in slots.items():
        write_if_changed(os.path.join(o, "elemfun/kernel_slots", name), gen_elemfun_kernel_slots(f))
    os.makedirs(os.path.join(o, "elemfun/kernel_slots"), exist_ok=True)
    for name in os.listdir(os.path.join(o, "elemfun/kernel_slots")):
        if name not in slots:
            os.remove(os.path.join(o, "elemfun/kernel_slots", name))  # a function no longer generated
    write_if_changed(os.path.join(o, "elemfun/dispatch.cpp"), gen_elemfun_dispatch(ops, fns))
    write_if_changed(os.path.join(o, "elemfun/exports.map"),
                     gen_version_script(exported).replace("libQuillon.Waveprim", "libQuillon.Elemfun"))
    write_if_changed(os.path.join(o, "elemfun/exports.txt"), "\n".join(exported) + "\n")
    write_if_changed(os.path.join(o, "elemfun/all_names.txt"), "\n".join(elemfun_all_names(ops, fns)) + "\n")
    write_if_changed(os.path.join(o, "elemfun/operations.txt"), "".join(
        f"{f.op.kind}\t{f.op.subsystem}\t{f.op.name}\t{f.tab}\t{f.block}\t{f.shape}\t{','.join(f.slots)}\t"
        f"{','.join(f.costs)}\n" for f in fns))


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
    ap.add_argument("--library", choices=["waveprim", "elemfun"], default="waveprim")
    args = ap.parse_args()
    if args.library == "elemfun":
        try:
            gen_elemfun(read_lists(args.lists), args.out)
        except SurfaceError as e:
            print(f"gen_surface: {e}", file=sys.stderr)
            return 1
        return 0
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
    for name in lists_in_order(ops):
        write_if_changed(os.path.join(o, f"level_entries/{name}.h"), gen_list_entries(ops, name))
    write_if_changed(os.path.join(o, "dispatch.cpp"), gen_dispatch(ops))
    write_if_changed(os.path.join(o, "status_table.inc"), gen_status_table(rows))
    write_if_changed(os.path.join(o, "exports.map"), gen_version_script(names))
    write_if_changed(os.path.join(o, "exports.txt"), "\n".join(names) + "\n")
    write_if_changed(os.path.join(o, "operations.txt"),
                     "".join(f"{op.kind}\t{op.subsystem}\t{op.name}\t{''.join(op.slot_levels()) if op.kind != 'query' else '-'}\n" for op in ops))
    return 0


if __name__ == "__main__":
    sys.exit(main())
