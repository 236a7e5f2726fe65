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
import fnmatch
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


# Filled by read_lists, per folder of lists: subsystem number -> (title, list name), and the described families.
SUBSYSTEM_TITLES = {}
FAMILIES = {}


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


class Family:
    """A described group of operations: `family "<title>" <name or glob> ...` followed by `| text` lines."""
    def __init__(self, title, patterns, subsystem, where):
        self.title = title
        self.patterns = patterns
        self.subsystem = subsystem
        self.where = where
        self.lines = []
        self.members = []

    def matches(self, name):
        return any(fnmatch.fnmatchcase(name, p) for p in self.patterns)


FAMILY_RE = re.compile(r'^family\s+"([^"]+)"((?:\s+tul[A-Za-z0-9_*?\[\]]+)+)\s*$')


def read_lists(directory):
    ops = []
    seen = {}
    names = {}
    SUBSYSTEM_TITLES[directory] = {}
    FAMILIES[directory] = []
    for fname in sorted(os.listdir(directory)):
        if not fname.endswith(".list") or fname == "status.list":
            continue
        lname = list_name(fname)
        if lname in names:
            raise SurfaceError(f"{fname}: the name '{lname}' is taken by {names[lname]}")
        names[lname] = fname
        subsystem = None
        family = None
        path = os.path.join(directory, fname)
        with open(path, encoding="ascii") as f:
            for lineno, line in enumerate(f, 1):
                where = f"{fname}:{lineno}"
                if line.startswith("|"):
                    if family is None:
                        raise SurfaceError(f"{where}: a '|' line continues a family line")
                    text = line[1:].rstrip("\n")
                    text = text[1:] if text.startswith(" ") else text
                    if "*/" in text or "/*" in text:
                        raise SurfaceError(f"{where}: a description cannot hold a comment mark")
                    family.lines.append(text.rstrip())
                    continue
                family = None
                line = line.split("#", 1)[0].strip()
                if not line:
                    continue
                m = re.match(r'^subsystem\s+(\d+)\s+"([^"]*)"$', line)
                if m:
                    subsystem = int(m.group(1))
                    SUBSYSTEM_TITLES[directory][subsystem] = (m.group(2), lname)
                    continue
                if line.startswith("family"):
                    m = FAMILY_RE.match(line)
                    if not m:
                        raise SurfaceError(f"{where}: cannot read family line '{line}'")
                    if subsystem is None:
                        raise SurfaceError(f"{where}: family before the subsystem line")
                    family = Family(m.group(1), m.group(2).split(), subsystem, where)
                    FAMILIES[directory].append(family)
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


RETURNED = {}  # library -> the status names some function of it can return (status.list's `returned` lines)


def read_status(path):
    rows = []
    RETURNED.clear()
    with open(path, encoding="ascii") as f:
        for lineno, line in enumerate(f, 1):
            if line.startswith("#") or not line.strip():
                continue
            if line.startswith("returned "):
                words = line.split()
                if len(words) < 3:
                    raise SurfaceError(f"status.list:{lineno}: expected 'returned <library> <name> ...'")
                RETURNED.setdefault(words[1], set()).update(words[2:])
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
    known = {r[1] for r in rows if r[1]}
    for lib, names in RETURNED.items():
        for name in sorted(names - known):
            raise SurfaceError(f"status.list: 'returned {lib}' names the unknown status {name}")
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


def assign_families(directory, ops):
    """Each built operation's family, and what is wrong with the descriptions: a built operation no family names,
    one that two families name, a family or a name of a family that names no built operation."""
    families = FAMILIES.get(directory, [])
    owner = {}
    problems = []
    for fam in families:
        fam.members = [op for op in ops if op.built and op.subsystem == fam.subsystem and fam.matches(op.name)]
        if not fam.members:
            problems.append(f"{fam.where}: family \"{fam.title}\" names no exported function")
        for pat in fam.patterns:
            if not any(fnmatch.fnmatchcase(op.name, pat) for op in fam.members):
                problems.append(f"{fam.where}: '{pat}' names no exported function of subsystem {fam.subsystem}")
        if not any(t.strip() for t in fam.lines):
            problems.append(f"{fam.where}: family \"{fam.title}\" has no description")
        for op in fam.members:
            if op.name in owner:
                problems.append(f"{fam.where}: {op.name} is described already at {owner[op.name].where}")
            else:
                owner[op.name] = fam
    for op in ops:
        if op.built and op.name not in owner:
            problems.append(f"{op.where}: {op.name} has no description (a family line naming it)")
    return owner, problems


def subsystem_heading(directory, number):
    title = SUBSYSTEM_TITLES.get(directory, {}).get(number, (f"Subsystem {number}", ""))[0]
    return [f"/* ==== {title} ==== */", ""]


def family_comment(fam):
    out = ["/* " + fam.title]
    body = list(fam.lines)
    while body and not body[-1].strip():
        body.pop()
    if body:
        out.append(" *")
    out += [(" * " + t).rstrip() for t in body]
    out.append(" */")
    return out


def grouped(ops, owner, decls):
    """The declarations of ops, each family's under its description where its first member stands."""
    out = []
    done = set()
    for op in ops:
        fam = owner.get(op.name)
        if fam is None:
            out += decls(op)
            continue
        if id(fam) in done:
            continue
        done.add(id(fam))
        if out and out[-1] != "":
            out.append("")
        out += family_comment(fam)
        for member in ops:
            if owner.get(member.name) is fam:
                out += decls(member)
        out.append("")
    return out


def idx_params(op):
    parts = []
    for a in op.args:
        parts.append(a.decl())
        if a.is_array:
            parts.append(f"int {a.name}Idx")
    return ", ".join(parts) if parts else "void"


HEADER_NOTE = [
    "/* Every operation returns a status (quillon/status.h): 0 success, negative an error, positive a",
    " * warning (the result was still computed). A null array or record gives",
    " * tulStsNullPtrErr (-8), a length below 1 tulStsSizeErr (-6); the descriptions name the other statuses.",
    " * Source and destination arrays must not overlap unless a description allows it.",
    " * <name>_Idx takes a signed 32-bit element index right after each array argument and works on the array",
    " * from that element (a null array stays null whatever its index)."]


def no_index_forms(ops):
    """The _Idx forms of the dispatched operations without an array argument: they take no index at all."""
    return [f"{op.name}_Idx" for op in ops if op.built and op.dispatched and not any(a.is_array for a in op.args)]


def header_note(ops):
    bare = no_index_forms(ops)
    out = list(HEADER_NOTE)
    if bare:
        lines, line = [], " * These forms take no index (their operation has no array argument) and are the plain call:"
        for i, name in enumerate(bare):
            word = " " + name + ("," if i + 1 < len(bare) else ".")
            if len(line) + len(word) > 116:
                lines.append(line)
                line = " *"
            line += word
        out += lines + [line]
    return out + [" */", ""]


def gen_ops_header(ops, directory=None):
    out = ["/* Exported operations of libQuillon.Waveprim. Generated from the surface lists: do not edit. */",
           "#ifndef QUILLON_WAVEPRIM_OPS_H", "#define QUILLON_WAVEPRIM_OPS_H", "",
           '#include "quillon/types.h"', "",
           "#ifdef __cplusplus", 'extern "C" {', "#endif", ""]
    out += header_note(ops)
    owner, _ = assign_families(directory, ops)

    def decls(op):
        d = [f"QUILLON_API {op.result} {op.name}({op.params()});"]
        if op.dispatched:
            d.append(f"QUILLON_API {op.result} {op.name}_Idx({idx_params(op)});")
        return d
    built = [op for op in ops if op.built]
    for sub in dict.fromkeys(op.subsystem for op in built):
        out += subsystem_heading(directory, sub)
        out += grouped([op for op in built if op.subsystem == sub], owner, decls)
        if out[-1] != "":
            out.append("")
    out += ["#ifdef __cplusplus", "}", "#endif", "", "#endif /* QUILLON_WAVEPRIM_OPS_H */", ""]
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


ELEMFUN_NOTE = [
    "/* Each function <name> computes with its high-accuracy (HA) kernel at the level chosen at load. Beside it:",
    " *   <name>_Idx          takes an element index after each array argument;",
    " *   <level>_<name>      the entry of one level (mx m7 u8 n8 y8 e9 l9), callable on a processor that has it;",
    " *   own_tuls_<s|c><Fn>_<code>_ttab / _ctab  the LA, HA and A11 kernels of each table code (EX E7 U8 Y8 E9 L9)",
    " *                       and their costs: cast a slot to the function's type to call another flavour.",
    " * A null array gives tulStsNullPtrErr (-8), a length below 1 tulStsSizeErr (-6), before anything is written.",
    " * Special elements get their defined value and set a warning: tulStsDomain (19) outside the domain,",
    " * tulStsSingularity (18) at a pole, tulStsOverflow (12) / tulStsUnderflow (17) where the result leaves the",
    " * float range. Every element is written; the warning returned is that of the last such element. */",
    ""]


def gen_elemfun_header(ops, fns, directory=None):
    out = ["/* Exported functions and tables of libQuillon.Elemfun. Generated from the surface lists: do not edit. */",
           "#ifndef QUILLON_ELEMFUN_OPS_H", "#define QUILLON_ELEMFUN_OPS_H", "",
           '#include "quillon/types.h"', "",
           "#ifdef __cplusplus", 'extern "C" {', "#endif", ""]
    out += ELEMFUN_NOTE
    owner, _ = assign_families(directory, ops)
    by_name = {f.op.name: f for f in fns}

    def decls(op):
        if op.kind == "query":
            return [f"QUILLON_API {op.result} {op.name}({op.params()});"]
        f = by_name[op.name]
        d = [f"QUILLON_API {op.result} {op.name}({op.params()});",
             f"QUILLON_API {op.result} {op.name}_Idx({idx_params(op)});"]
        for lv in LEVELS:
            d.append(f"QUILLON_API {op.result} {lv}_{op.name}({op.params()});")
        for t in range(6):
            d.append(f"QUILLON_API extern MathKernelTable {f.table(t, 'ttab')};")
            d.append(f"QUILLON_API extern MathCostTable {f.table(t, 'ctab')};")
        return d
    queries = [op for op in ops if op.kind == "query"]
    built = [f.op for f in sorted(fns, key=lambda f: (f.op.subsystem, f.op.name)) if f.op.kind == "op"]
    for group in [queries] + [[op for op in built if op.subsystem == sub]
                              for sub in dict.fromkeys(op.subsystem for op in built)]:
        if not group:
            continue
        out += subsystem_heading(directory, group[0].subsystem)
        out += grouped(group, owner, decls)
        if out[-1] != "":
            out.append("")
    out += ["#ifdef __cplusplus", "}", "#endif", "", "#endif /* QUILLON_ELEMFUN_OPS_H */", ""]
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
            # Read through the exported table's name, not the object behind it: a host that names the table
            # may hold a copy of it (a copy relocation), and its stores go to that copy.
            out.append(f"  const auto kernel = reinterpret_cast<{op.result} (*)({op.arg_types()})>("
                       f"__atomic_load_n(&{f.table(t, 'ttab')}.slot[1], __ATOMIC_RELAXED));")
            out.append(f"  return kernel({op.call_args()});")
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


def gen_elemfun(ops, o, directory=None):
    fns = elemfun_functions(ops)
    exported = elemfun_exported(ops, fns)
    write_if_changed(os.path.join(o, "include/quillon/elemfun_ops.h"), gen_elemfun_header(ops, fns, directory))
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


# ---------------------------------------------------------------------------------------------------------------
# The reference (docs/reference): Markdown built from the same lists as the code, one page per subsystem, an index,
# the status table and the types. Committed; CTest's SurfaceDocs fails when it is stale or a description is missing.

LIBRARIES = [("waveprim", "libQuillon.Waveprim", "quillon/waveprim.h", "signal processing"),
             ("elemfun", "libQuillon.Elemfun", "quillon/elemfun.h", "vector math")]


def read_both(lists):
    """The operations of both libraries: {library: (folder, ops)}."""
    return {"waveprim": (lists, read_lists(lists)),
            "elemfun": (os.path.join(lists, "elemfun"), read_lists(os.path.join(lists, "elemfun")))}


def md_escape(text):
    return text.replace("|", "\\|")


# Which error wins, as the reference pages say it (the guide's "Statuses and warnings" says it for both libraries).
CHECK_ORDER_NOTE = ("Every function tests the pointers it needs first (`tulStsNullPtrErr`, -8, for a null one), "
                    "then its lengths (`tulStsSizeErr`, -6, for one below 1), then what its description names, at "
                    "every level; these two statuses are not repeated below. A family that tests in another order says so.")

# The levels at which each vector-math function, called by name or through a per-level entry, tests its arrays
# before its length (its level's HA kernel does); at every other level the length comes first.
POINTERS_FIRST = {
    "m7": ["tulsSinh_32f_A24", "tulsDiv_32f_A24"],
    "mx and m7": ["tulsAtan2_32f_A24", "tulsErf_32f_A24", "tulsLn_32f_A24", "tulsLog10_32f_A24", "tulsAcos_32f_A24"],
    "mx to n8": ["tulsPow_32f_A24", "tulsPowx_32f_A24", "tulsAsin_32f_A24"],
    "m7 to y8": ["tulsCosh_32f_A24", "tulsInv_32f_A24", "tulsCeil_32f", "tulsFloor_32f", "tulsTrunc_32f",
                 "tulsRound_32f", "tulsRint_32f", "tulsNearbyInt_32f", "tulsModf_32f"],
    "mx to y8": ["tulsSin_32f_A24", "tulsCos_32f_A24", "tulsSinCos_32f_A24", "tulsExp_32f_A24", "tulsSqrt_32f_A24",
                 "tulsInvSqrt_32f_A24", "tulsCbrt_32f_A24", "tulsInvCbrt_32f_A24", "tulsAtan_32f_A24",
                 "tulsAtanh_32f_A24", "tulsTanh_32f_A24"],
    "m7 to e9": ["tulsAsinh_32f_A24", "tulsAcosh_32f_A24"],
    "mx to e9": ["tulsTan_32f_A24", "tulsErfc_32f_A24"],
}


def elemfun_check_order_note(names):
    """The check-order sentence of a vector-math page: which error wins for each of its functions."""
    by_levels = []
    for levels, fns in POINTERS_FIRST.items():
        here = [n for n in names if n in fns]
        if here:
            by_levels.append(", ".join(f"`{n}`" for n in here) + f" at {levels}")
    rest = [n for n in names if not any(n in fns for fns in POINTERS_FIRST.values())]
    text = ("A length below 1 gives `tulStsSizeErr` (-6) and a null array `tulStsNullPtrErr` (-8); these two "
            "statuses are not repeated below. When a call has both, the array wins (-8) ")
    if by_levels:
        text += "for " + "; ".join(by_levels) + ", and the length (-6) at the other levels"
        if rest:
            text += " and at every level for " + ", ".join(f"`{n}`" for n in rest)
    else:
        text = text.replace("the array wins (-8) ", "the length wins (-6) at every level")
    return (text + ". The per-level entry `<level>_<name>` checks as the function does at that level; a kernel "
            "called through a table slot checks in its own order ([guide](../guide.md#statuses-and-warnings)).")


def reference_pages(lists):
    both = read_both(lists)
    rows = read_status(os.path.join(lists, "status.list"))
    root = os.path.dirname(os.path.abspath(lists))
    pages = {}
    index = ["# Quillon reference", "",
             "Generated from the surface lists (`surface/`) by `tools/gen_surface.py --reference`: do not edit.",
             "Every exported function is described here and, in the same words, in the public headers above its "
             "declaration.", "",
             "- [Guide](../guide.md): levels, `_Idx` forms, statuses, records, accuracy flavours, the FP environment.",
             "- [Types](types.md): element codes, complex types, enums and records.",
             "- [Status codes](status.md): every status, the text tulGetStatusString returns for it and the library "
             "that can return it.", ""]
    for lib, soname, header, what in LIBRARIES:
        directory, ops = both[lib]
        owner, _ = assign_families(directory, ops)
        fns = {f.op.name: f for f in elemfun_functions(ops)} if lib == "elemfun" else {}
        index += [f"## {soname} ({what}, `#include \"{header}\"`)", ""]
        for sub, (title, lname) in sorted(SUBSYSTEM_TITLES[directory].items()):
            members = [op for op in ops if op.built and op.subsystem == sub]
            if not members:
                continue
            page = f"{lib}-{lname}.md"
            index.append(f"- [{title}]({page}): {len(members)} functions")
            out = [f"# {title}", "", f"{soname}, `#include \"{header}\"`. [Index](index.md)", ""]
            if lib == "waveprim" and any(op.dispatched for op in members):
                bare = [n for n in no_index_forms(members)]
                idx = ("Every function below also has an `_Idx` form, which takes a signed 32-bit element index right "
                       "after each array argument (a null array stays null whatever its index)")
                if bare:
                    idx += ("; " + ", ".join(f"`{n}`" for n in bare) + " take no index (no array argument) and are "
                            "the plain call")
                out += [idx + ".", ""]
            if lib == "waveprim" and page != "waveprim-frame.md":  # the queries and allocators say their own
                out += [CHECK_ORDER_NOTE, ""]
            if lib == "elemfun" and fns and any(op.name in fns for op in members):
                out += ["Each function `<name>` computes with its HA kernel. It also has `<name>_Idx`, the per-level "
                        "entries `mx_<name>` ... `l9_<name>`, and per table code (EX E7 U8 Y8 E9 L9) a kernel table "
                        "`own_tuls_<tab>_<code>_ttab` (LA, HA, A11 slots) with its cost table `..._ctab`; see the "
                        "[guide](../guide.md#accuracy-flavours-la-ha-and-a11).", "",
                        elemfun_check_order_note([op.name for op in members if op.name in fns]), ""]
            done = set()
            loose = []
            for op in members:
                fam = owner.get(op.name)
                if fam is None:
                    loose.append(op)
                    continue
                if id(fam) in done:
                    continue
                done.add(id(fam))
                out += [f"## {fam.title}", ""]
                body = list(fam.lines)
                while body and not body[-1].strip():
                    body.pop()
                out += body + [""]
                out.append("```c")
                for m in members:
                    if owner.get(m.name) is fam:
                        out.append(f"{m.result} {m.name}({m.params()});")
                out += ["```", ""]
                tabs = [fns[m.name].tab for m in members if owner.get(m.name) is fam and m.name in fns]
                if tabs:
                    out += ["Kernel tables: " + ", ".join(f"`own_tuls_{t}_<code>_ttab`" for t in tabs) + ".", ""]
            if loose:
                out += ["## Not yet described", "", "```c"]
                out += [f"{op.result} {op.name}({op.params()});" for op in loose]
                out += ["```", ""]
            pages[page] = "\n".join(out).rstrip("\n") + "\n"
        index.append("")
    pages["index.md"] = "\n".join(index).rstrip("\n") + "\n"

    libs = sorted(RETURNED)
    can = [code for code, name, _ in rows if name and any(name in RETURNED[lib] for lib in libs)]
    st = ["# Status codes", "", "Every function returns a `StatusCode` (`quillon/status.h`): 0 success, negative an "
          "error, positive a warning. [Index](index.md)", "",
          "`tulGetStatusString(code)` (libQuillon.Waveprim) returns the Text column as it stands: `<name>: <text>` "
          "for every named code (`tulGetStatusString(tulStsDivByZero)` gives \"tulStsDivByZero: Zero value(s) for "
          "the divisor in the Div function.\"), the bare text for the unnamed codes -9702, -9701 and -9700. A code "
          "not in the table gives the text of -216 (`tulStsUnknownStatusCodeErr: Unknown status code.`); the "
          "result is a static string, never null.", "",
          f"Only {len(can)} of the {len(rows)} codes can come from a function of these libraries; the column "
          "*Returned by* names the library whose functions can return it (each family's description in the reference "
          "names the statuses its functions add to -8 and -6). The other codes are in the table and in `quillon/status.h` only so that every code has a "
          "name and a text.", "",
          "| Code | Name | Returned by | Text |", "|---:|---|---|---|"]
    for code, name, text in rows:
        by = ", ".join(lib.capitalize() for lib in libs if name and name in RETURNED[lib])
        st.append(f"| {code} | {('`' + name + '`') if name else ''} | {by} | {md_escape(text)} |")
    pages["status.md"] = "\n".join(st) + "\n"

    ty = ["# Types", "", "[Index](index.md)", "",
          "## Element codes", "",
          "Function names end in the codes of their element types (`tulsAdd_32f`, `tulsConvert_16s32f`); a trailing "
          "`c` is a complex type, `_Sfs` a scale factor (the result is multiplied by 2^-scaleFactor, then rounded "
          "to nearest even and saturated; `tulsMean_32s_Sfs` rounds the mean to an integer before it scales it, "
          "except for a scaleFactor of -1 to -31 with a sum inside the 32-bit range: the rule and its examples are "
          "under [Integer sum and mean](waveprim-stats.md#integer-sum-and-mean); every scale factor is accepted, and the "
          "arithmetic families follow the rule for all of them unless their page says otherwise (the integer phase), "
          "while some conversions limit the scale factor first: [Conversion](waveprim-convert.md) gives each "
          "range), `_I` an in-place form "
          "(`pSrcDst`).", "",
          "| Code | C type | Bytes |", "|---|---|---:|"]
    for code, (ctype, step) in ELEMENT.items():
        note = {"24u": "3 per element", "24s": "3 per element", "1u": "bit-packed"}.get(code, str(step))
        ty.append(f"| `{code}` | `{ctype}` | {note} |")
    ty.append("")
    for fname in ("types.h", "elemfun.h"):
        with open(os.path.join(root, "include/quillon", fname), encoding="ascii") as f:
            ty += [f"## quillon/{fname}", "", "```c", f.read().rstrip("\n"), "```", ""]
    pages["types.md"] = "\n".join(ty).rstrip("\n") + "\n"
    return pages


def check_docs(lists, export_files):
    """Every exported function has a description and every description names exported functions."""
    both = read_both(lists)
    problems = []
    for lib, (directory, ops) in both.items():
        owner, probs = assign_families(directory, ops)
        problems += [f"{lib}: {p}" for p in probs]
        exports = export_files.get(lib)
        if not exports:
            continue
        by_name = {op.name: op for op in ops if op.built}
        tabs = {}
        if lib == "elemfun":
            tabs = {f.tab: f.op.name for f in elemfun_functions(ops)}
        with open(exports, encoding="ascii") as f:
            for name in f.read().split():
                base = name[:-4] if name.endswith("_Idx") else name
                base = re.sub(r"^(mx|m7|u8|n8|y8|e9|l9)_", "", base) if lib == "elemfun" else base
                m = re.fullmatch(r"own_tuls_([cs][A-Za-z0-9]+)_(EX|E7|U8|Y8|E9|L9)_(ttab|ctab)", base)
                if m:
                    base = tabs.get(m.group(1), base)
                if base not in by_name:
                    problems.append(f"{lib}: exported {name} is not a row of the lists")
                elif base not in owner:
                    problems.append(f"{lib}: exported {name} has no description")
    return problems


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


def reference_main(args):
    try:
        pages = reference_pages(args.lists)
        problems = check_docs(args.lists, dict(zip(("waveprim", "elemfun"), args.exports or ()))) if args.check else []
    except SurfaceError as e:
        print(f"gen_surface: {e}", file=sys.stderr)
        return 1
    d = args.reference
    if not args.check:
        for name, text in pages.items():
            write_if_changed(os.path.join(d, name), text)
        for name in os.listdir(d):
            if name.endswith(".md") and name not in pages:
                os.remove(os.path.join(d, name))  # a subsystem no longer listed
        return 0
    present = set(n for n in os.listdir(d) if n.endswith(".md")) if os.path.isdir(d) else set()
    for name, text in pages.items():
        try:
            with open(os.path.join(d, name), encoding="ascii") as f:
                if f.read() != text:
                    problems.append(f"{d}/{name} is stale")
        except FileNotFoundError:
            problems.append(f"{d}/{name} is missing")
    problems += [f"{d}/{n} is not a page of the reference" for n in sorted(present - set(pages))]
    for p in problems:
        print(f"gen_surface: {p}", file=sys.stderr)
    if problems:
        print(f"gen_surface: {len(problems)} problems; after describing, rewrite the reference with "
              f"'python3 tools/gen_surface.py --lists surface --reference docs/reference' "
              f"(or cmake --build <build> --target reference)", file=sys.stderr)
        return 1
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--lists", required=True, help="folder holding the *.list files")
    ap.add_argument("--out", help="output folder")
    ap.add_argument("--library", choices=["waveprim", "elemfun"], default="waveprim")
    ap.add_argument("--reference", metavar="DIR", help="write the reference pages into DIR (--lists: surface/)")
    ap.add_argument("--check", action="store_true",
                    help="with --reference: compare DIR with what would be written, and check the descriptions")
    ap.add_argument("--exports", nargs=2, metavar=("WAVEPRIM_TXT", "ELEMFUN_TXT"),
                    help="with --check: the generated export lists, each name of which must be described")
    args = ap.parse_args()
    if args.reference:
        return reference_main(args)
    if args.out is None:
        ap.error("--out is required")
    if args.library == "elemfun":
        try:
            gen_elemfun(read_lists(args.lists), args.out, args.lists)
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
    write_if_changed(os.path.join(o, "include/quillon/waveprim_ops.h"), gen_ops_header(ops, args.lists))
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
