#!/usr/bin/env python3
"""Generates the C++ classes of an XML binding from its tables.

Each table file holds rows of pipe-separated columns:

  element types:  | Class | Binds | Attributes | Children | Text | Flags |
  enumerations:   | Prefix | Enumeration | Values | Attributes |

Attributes are "name kind[=start]" joined by ";", kinds: text, int, hex, float,
bool, enum <prefix>, list, ignored. Children are "name -> Class",
"name -> list Class", "name -> text", "name -> text block" or
"name -> text list" joined by ";". A text block child holds its text in a
TTextBlock that takes the reader's text over without copying it (for texts
that may be very long and that their reader keeps, such as cell texts).
Text is "text" when the element's own character content is kept, else "-".
Flags come from a fixed vocabulary (see FLAG_WORDS).

The output is one header and one source per table file, plus one source with
the enumeration list. With --writer every type also counts its assigned
members (CountAssigned) and writes itself (Write, the root excepted: its
document writes it); attributes are then text or enum. Any inconsistency stops the run with the file and line of
the row at fault. Python standard library only.
"""
import argparse
import os
import re
import sys

FLAG_WORDS = {
    "silent",          # unknown attributes of this type are not reported
    "font-child",      # each child object is cleared when it begins, then gets its font-start values
    "font-start",      # font-start(attr=value): value given after a font-child reset
    "bool-property",   # bool attributes: "false", "0", "f" give false, any other text true
    "stream",          # stream(item, Callback): the item child is reused and handed to Callback when it ends
    "stream-doc",      # stream-doc(item, Callback): as stream, the callback lives on the document
    "reset-after",     # the streamed item is reset again after its callback
    "reset-each",      # the type is the reused item of a streaming container
    "clear-text",      # Clear also empties the own text
    "id-any-prefix",   # the attribute r:id is matched by its local name "id" under any prefix
    "single-float",    # single-float(attr): the start value is held in single precision
    "doc-attrs",       # every attribute of the element being started is kept as name="value" text
    "callback",        # callback(Name, Class): a callback member taking a Class
    "hook",            # hook(Method): Method is written by hand; the generated one is MethodGen
}
HOOKABLE = {"HandleElement", "HandleAttributes", "ChildEnded", "Clear"}
ATTR_KINDS = {"text", "int", "hex", "float", "bool", "enum", "list", "ignored"}
CPP_KEYWORDS = {
    "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case",
    "catch", "char", "class", "compl", "const", "constexpr", "const_cast", "continue", "decltype",
    "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern",
    "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace",
    "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected",
    "public", "register", "reinterpret_cast", "return", "short", "signed", "sizeof", "static",
    "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw",
    "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
    "volatile", "wchar_t", "while", "xor", "xor_eq", "concept", "requires", "co_await", "co_return",
    "co_yield", "char8_t",
}
RESERVED_MEMBERS = {"Text", "FFlags", "FDoc", "FChildCount", "FAttrCount", "Clear", "Present",
                    "SetPresent", "HandleElement", "HandleAttributes", "ChildEnded", "Document"}


class GenError(Exception):
    pass


def fail(where, msg):
    raise GenError("%s: %s" % (where, msg))


def member_name(name):
    m = name.replace(":", "_")
    if m in CPP_KEYWORDS:
        m += "_"
    return m


def byte_sum(name):
    return sum(name.encode("utf-8"))


def cstr(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Attr:
    def __init__(self, where, text):
        self.where = where
        start = None
        if "=" in text:
            text, start = text.split("=", 1)
            start = start.strip()
        parts = text.split()
        if len(parts) < 2:
            fail(where, "attribute \"%s\" has no kind" % text.strip())
        self.name = parts[0]
        self.kind = parts[1]
        if self.kind not in ATTR_KINDS:
            fail(where, "attribute \"%s\" has the unknown kind \"%s\"" % (self.name, self.kind))
        self.prefix = None
        if self.kind == "enum":
            if len(parts) != 3:
                fail(where, "enumeration attribute \"%s\" needs a prefix" % self.name)
            self.prefix = parts[2]
        elif len(parts) != 2:
            fail(where, "attribute \"%s\": unexpected words after the kind" % self.name)
        self.start = start
        self.member = member_name(self.name)
        self.enum = None  # resolved later
        self.single = False
        self.boolprop = False


class Child:
    def __init__(self, where, text):
        self.where = where
        if "->" not in text:
            fail(where, "child \"%s\" lacks \"->\"" % text.strip())
        name, target = [x.strip() for x in text.split("->", 1)]
        words = target.split()
        self.name = name
        self.member = member_name(name)
        self.cls = None
        self.block = False
        if words == ["text"]:
            self.form = "text"
        elif words == ["text", "block"]:
            self.form = "text"
            self.block = True
        elif words == ["text", "list"]:
            self.form = "textlist"
        elif len(words) == 2 and words[0] == "list":
            self.form = "list"
            self.cls = words[1]
        elif len(words) == 1:
            self.form = "single"
            self.cls = words[0]
        else:
            fail(where, "child \"%s\": cannot read \"%s\"" % (name, target))


def parse_flags(where, text):
    flags = {}
    if text.strip() == "-":
        return flags
    pos = 0
    for m in re.finditer(r"\s*([a-z][a-z-]*)(?:\(([^)]*)\))?", text):
        if m.start() != pos:
            fail(where, "cannot read the flags \"%s\"" % text)
        pos = m.end()
        word, args = m.group(1), m.group(2)
        if word not in FLAG_WORDS:
            fail(where, "unknown flag \"%s\"" % word)
        flags.setdefault(word, []).append([a.strip() for a in args.split(",")] if args is not None else [])
    if text[pos:].strip():
        fail(where, "cannot read the flags \"%s\"" % text)
    return flags


class Type:
    def __init__(self, where, cells, table):
        self.where = where
        self.table = table
        self.name, binds, attrs, children, text, flags = cells
        if not re.match(r"^T\w+$", self.name):
            fail(where, "\"%s\" is not a class name" % self.name)
        self.binds = [] if binds == "-" else [b.strip() for b in binds.split(",")]
        self.attrs = [] if attrs == "-" else [Attr(where, a) for a in attrs.split(";") if a.strip()]
        self.children = [] if children == "-" else [Child(where, c) for c in children.split(";") if c.strip()]
        if text not in ("-", "text"):
            fail(where, "the Text column holds \"text\" or \"-\", not \"%s\"" % text)
        self.own_text = text == "text"
        self.flags = parse_flags(where, flags)
        self.hooks = {a[0] for a in self.flags.get("hook", [])}
        for h in self.hooks:
            if h not in HOOKABLE:
                fail(where, "hook(%s): not a method that can be written by hand" % h)
        self.stream = None
        for key in ("stream", "stream-doc"):
            for a in self.flags.get(key, []):
                if len(a) != 2:
                    fail(where, "%s needs (item, Callback)" % key)
                if self.stream:
                    fail(where, "one streamed item per type")
                self.stream = (a[0], a[1], key == "stream-doc")
        self.callbacks = []
        for a in self.flags.get("callback", []):
            if len(a) != 2:
                fail(where, "callback needs (Name, Class)")
            self.callbacks.append((a[0], a[1]))
        self.font_start = []
        for a in self.flags.get("font-start", []):
            if len(a) != 1 or "=" not in a[0]:
                fail(where, "font-start needs (attr=value)")
            self.font_start.append(tuple(x.strip() for x in a[0].split("=", 1)))
        for a in self.flags.get("single-float", []):
            at = self.attr(a[0] if a else "")
            if not at or at.kind != "float":
                fail(where, "single-float(%s): no float attribute of that name" % (a[0] if a else ""))
            at.single = True
        if "bool-property" in self.flags:
            for at in self.attrs:
                if at.kind == "bool":
                    at.boolprop = True
        self.is_root = self.name == "T__ROOT__"

    def attr(self, name):
        for a in self.attrs:
            if a.name == name:
                return a
        return None


class Enum:
    def __init__(self, where, cells):
        self.where = where
        self.prefix, self.name, values, users = cells
        self.values = [v.strip() for v in values.split(",")]
        self.users = [] if users.strip() == "-" else [u.strip() for u in users.split(";")]
        self.ident = self.name

    def ordinal(self, value):
        low = value.lower()
        for i, v in enumerate(self.values):
            if v.lower() == low:
                return i
        return None


def read_tables(paths):
    types, enums = [], []
    for path in paths:
        table = os.path.splitext(os.path.basename(path))[0]
        mode = None
        with open(path, encoding="utf-8") as f:
            for lineno, line in enumerate(f, 1):
                where = "%s:%d" % (path, lineno)
                s = line.strip()
                if not s.startswith("|"):
                    if s and not s.startswith("#"):
                        fail(where, "a row must start with \"|\"")
                    continue
                cells = [c.strip() for c in s.strip("|").split("|")]
                if all(re.match(r"^-+$", c) for c in cells):
                    continue
                if cells[0] == "Class":
                    mode = "type"
                    continue
                if cells[0] == "Prefix":
                    mode = "enum"
                    continue
                if mode == "type":
                    if len(cells) != 6:
                        fail(where, "an element-type row has six columns, not %d" % len(cells))
                    types.append(Type(where, cells, table))
                elif mode == "enum":
                    if len(cells) != 4:
                        fail(where, "an enumeration row has four columns, not %d" % len(cells))
                    enums.append(Enum(where, cells))
                else:
                    fail(where, "row before any header row")
    return types, enums


def check(types, enums, expect_types, expect_lists):
    by_name = {}
    for t in types:
        if t.name in by_name:
            fail(t.where, "class %s is defined twice (first at %s)" % (t.name, by_name[t.name].where))
        by_name[t.name] = t
    enum_ids = {}
    for e in enums:
        if e.name in enum_ids:
            fail(e.where, "enumeration %s is defined twice" % e.name)
        enum_ids[e.name] = e
        seen = {}
        for v in e.values:
            if v.lower() in seen:
                fail(e.where, "value %s occurs twice in %s" % (v, e.name))
            seen[v.lower()] = True
    # Names under one prefix must stay unique for the whole-list lookup.
    per_prefix = {}
    for e in enums:
        for v in e.values:
            key = (e.prefix, v.lower())
            if key in per_prefix and per_prefix[key] is not e:
                fail(e.where, "value %s occurs under the prefix %s in two enumerations" % (v, e.prefix))
            per_prefix[key] = e
    users = {}
    for e in enums:
        for u in e.users:
            if u in users:
                fail(e.where, "attribute %s is given two enumerations" % u)
            users[u] = e
    for t in types:
        names, members = {}, {}
        for a in t.attrs:
            if a.name in names:
                fail(t.where, "attribute %s is bound twice in %s" % (a.name, t.name))
            names[a.name] = True
        cnames = {}
        for c in t.children:
            if c.name in cnames:
                fail(t.where, "child %s is bound twice in %s" % (c.name, t.name))
            cnames[c.name] = True
        for m in [a.member for a in t.attrs if a.kind != "ignored"] + [c.member for c in t.children]:
            if m in members or m in RESERVED_MEMBERS:
                fail(t.where, "name %s is bound twice in %s" % (m, t.name))
            members[m] = True
        for a in t.attrs:
            if a.kind == "enum":
                key = "%s.%s" % (t.name, a.name)
                e = users.get(key)
                if e is None:
                    fail(t.where, "enumeration of %s is not defined" % key)
                if e.prefix != a.prefix:
                    fail(t.where, "%s has the prefix %s, its enumeration %s has %s" % (key, a.prefix, e.name, e.prefix))
                a.enum = e
                if a.start is not None and a.start != "255":
                    if e.ordinal(a.start) is None:
                        fail(t.where, "start value %s of %s is not a value of %s" % (a.start, key, e.name))
            elif a.start is not None:
                if a.kind == "bool" and a.start not in ("true", "false"):
                    fail(t.where, "start value %s of %s is not a boolean" % (a.start, a.name))
                if a.kind in ("int", "hex") and not re.match(r"^-?\d+$", a.start):
                    fail(t.where, "start value %s of %s is not an integer" % (a.start, a.name))
                if a.kind == "float" and not re.match(r"^-?\d+(\.\d+)?$", a.start):
                    fail(t.where, "start value %s of %s is not a number" % (a.start, a.name))
                if a.kind == "ignored":
                    fail(t.where, "an ignored attribute has no start value")
        for c in t.children:
            if c.cls is None:
                continue
            ct = by_name.get(c.cls)
            if ct is None:
                fail(t.where, "class %s of child %s is not defined" % (c.cls, c.name))
            if ct.is_root:
                fail(t.where, "the root class cannot be a child")
            if c.name not in ct.binds:
                fail(t.where, "child %s: class %s does not bind the name %s" % (c.name, c.cls, c.name))
        for (attr, value) in t.font_start:
            a = t.attr(attr)
            if a is None:
                fail(t.where, "font-start: no attribute %s" % attr)
            if a.kind == "enum" and a.enum.ordinal(value) is None:
                fail(t.where, "font-start value %s is not a value of %s" % (value, a.enum.name))
        if t.stream:
            item = next((c for c in t.children if c.name == t.stream[0]), None)
            if item is None or item.form != "single":
                fail(t.where, "streamed item %s is not a single child" % t.stream[0])
            if "reset-each" not in by_name[item.cls].flags:
                fail(by_name[item.cls].where, "%s is a streamed item: flag it reset-each" % item.cls)
        for (_, cls) in t.callbacks:
            if cls not in by_name:
                fail(t.where, "class %s of a callback is not defined" % cls)
    for e in enums:
        for u in e.users:
            cls, _, attr = u.partition(".")
            t = by_name.get(cls)
            if t is None or t.attr(attr) is None or t.attr(attr).kind != "enum":
                fail(e.where, "%s names %s, which is no enumeration attribute" % (e.name, u))
    n_types = sum(1 for t in types if not t.is_root)
    lists = list_classes(types)
    if expect_types is not None and n_types != expect_types:
        fail("tables", "%d element types, expected %d" % (n_types, expect_types))
    if expect_lists is not None and len(lists) != expect_lists:
        fail("tables", "%d list classes, expected %d" % (len(lists), expect_lists))
    return by_name


def list_classes(types):
    seen = []
    for t in types:
        for c in t.children:
            if c.form == "list" and c.cls not in seen:
                seen.append(c.cls)
    return seen


def order_types(types, by_name):
    """Value members need complete types: single children come first."""
    done, out, busy = set(), [], set()

    def visit(t):
        if t.name in done:
            return
        if t.name in busy:
            fail(t.where, "%s contains itself through single children" % t.name)
        busy.add(t.name)
        for c in t.children:
            if c.form == "single":
                visit(by_name[c.cls])
        busy.discard(t.name)
        done.add(t.name)
        out.append(t)

    for t in types:
        visit(t)
    return out


# ---------------------------------------------------------------- code output

def cpp_type(a):
    return {"text": "std::string", "int": "int32_t", "hex": "int32_t", "float": "double",
            "bool": "uint8_t", "enum": "uint8_t", "list": "TXbdTextList"}[a.kind]


def start_expr(a):
    if a.kind == "text":
        return None
    if a.kind == "list":
        return None
    if a.kind == "enum":
        if a.start is None:
            return "0"
        if a.start == "255":
            return "255"
        return str(a.enum.ordinal(a.start))
    if a.kind == "bool":
        return "1" if a.start == "true" else "0"
    if a.kind == "float":
        v = a.start or "0"
        if "." not in v:
            v += ".0"
        return "static_cast<double>(%sf)" % v if a.single else v
    return a.start or "0"


def convert_expr(a, v):
    return {"text": None, "int": "XbdToInt(%s)" % v, "hex": "XbdToHex(%s)" % v,
            "float": "XbdToFloat(%s)" % v,
            "bool": ("XbdToBoolProperty(%s)" if a.boolprop else "XbdToBool(%s)") % v,
            "enum": "%s(%s)" % (enum_func(a.enum), v) if a.enum else None}[a.kind]


def enum_func(e):
    return "XbdEnum_" + e.ident


def reset_lines(t, by_name, obj):
    """Statements that put an object of type t back to its start values."""
    out = ["%sFFlags = 0;" % obj]
    for a in t.attrs:
        if a.kind == "ignored":
            continue
        m = obj + a.member
        if a.kind == "text":
            out.append("%s.clear();" % m)
        elif a.kind == "list":
            out.append("XbdListClear(%s);" % m)
            if a.start:
                for item in a.start.split():
                    out.append("XbdListAdd(%s, %s);" % (m, cstr(item)))
        else:
            out.append("%s = %s;" % (m, start_expr(a)))
    for c in t.children:
        m = obj + c.member
        if c.form == "text":
            out.append("%s.clear();" % m)
        elif c.form == "textlist":
            out.append("XbdListClear(%s);" % m)
        elif c.form == "list":
            out.append("%s.Clear();" % m)
        else:
            if by_name[c.cls].own_text:
                out.append("%s.Text.clear();" % m)
            out.append("%s.Clear();" % m)
    if t.own_text and "clear-text" in t.flags:
        out.append("%sText.clear();" % obj)
    return out


def child_body(t, c, by_name, ind):
    """Statements run when child c of type t begins; they end in a return."""
    out = []
    if c.form == "text" and c.block:
        out.append("%sx_r.TakeElementText(%s);" % (ind, c.member))
        out.append("%sreturn nullptr;" % ind)
        return out
    if c.form == "text":
        out.append("%s%s.assign(x_r.ElementText());" % (ind, c.member))
        out.append("%sreturn nullptr;" % ind)
        return out
    if c.form == "textlist":
        out.append("%sXbdListAdd(%s, x_r.ElementText());" % (ind, c.member))
        out.append("%sreturn nullptr;" % ind)
        return out
    ct = by_name[c.cls]
    if c.form == "list":
        out.append("%s%s* x_item = %s.Add();" % (ind, c.cls, c.member))
        obj = "x_item->"
        ref = "x_item"
    else:
        obj = c.member + "."
        ref = "&" + c.member
        streamed = t.stream and t.stream[0] == c.name
        if streamed or "font-child" in t.flags:
            out.append("%s%s.Clear();" % (ind, c.member))
            if ct.own_text and streamed:
                out.append("%s%s.Text.clear();" % (ind, c.member))
        if "font-child" in t.flags:
            for (attr, value) in ct.font_start:
                a = ct.attr(attr)
                if a.kind == "enum":
                    val = str(a.enum.ordinal(value))
                elif a.kind == "bool":
                    val = "1" if value == "true" else "0"
                else:
                    val = value
                out.append("%s%s.%s = %s;" % (ind, c.member, a.member, val))
    if ct.own_text:
        out.append("%sif (x_r.ElementHasText()) %sText.assign(x_r.ElementText());" % (ind, obj))
    out.append("%s%sSetPresent();" % (ind, obj))
    out.append("%sreturn %s;" % (ind, ref))
    return out


def gen_handle_element(t, by_name, name):
    lines = ["TXBDBase* %s::%s(TXBDReader& x_r) {" % (t.name, name)]
    if "doc-attrs" in t.flags:
        lines.append("  XbdKeepAttributes(Attributes, x_r);")
    lines.append("  const std::string_view x_n = x_r.ElementName();")
    lines.append("  switch (x_r.ElementHash()) {")
    by_hash = {}
    for c in t.children:
        by_hash.setdefault(byte_sum(c.name), []).append(c)
    for h in sorted(by_hash):
        lines.append("    case %d:" % h)
        for c in by_hash[h]:
            lines.append("      if (x_n == %s) {" % cstr(c.name))
            lines += child_body(t, c, by_name, "        ")
            lines.append("      }")
        lines.append("      break;")
    lines.append("    default:")
    lines.append("      break;")
    lines.append("  }")
    lines.append("  return x_r.UnknownElement();")
    lines.append("}")
    return lines


def gen_handle_attributes(t, name):
    lines = ["void %s::%s(TXbdXMLAttributeList& x_a) {" % (t.name, name)]
    lines.append("  const int x_count = XbdAttrCount(x_a);")
    lines.append("  for (int x_i = 0; x_i < x_count; ++x_i) {")
    lines.append("    const std::string_view x_n = XbdAttrName(x_a, x_i);")
    any_prefix = "id-any-prefix" in t.flags
    regular = [x for x in t.attrs if not (any_prefix and x.name == "r:id")]
    if any_prefix:
        at = t.attr("r:id")
        lines.append("    if (XbdIsAnyPrefixId(x_n)) {")
        lines.append("      %s.assign(XbdAttrValue(x_a, x_i));" % at.member)
        lines.append("      continue;")
        lines.append("    }")
    if regular:
        lines.append("    switch (XbdAttrHash(x_a, x_i)) {")
        by_hash = {}
        for x in regular:
            by_hash.setdefault(byte_sum(x.name), []).append(x)
        for h in sorted(by_hash):
            lines.append("      case %d:" % h)
            for x in by_hash[h]:
                lines.append("        if (x_n == %s) {" % cstr(x.name))
                if x.kind == "text":
                    lines.append("          %s.assign(XbdAttrValue(x_a, x_i));" % x.member)
                elif x.kind == "list":
                    lines.append("          XbdSetList(%s, XbdAttrValue(x_a, x_i));" % x.member)
                elif x.kind != "ignored":
                    lines.append("          %s = %s;" % (x.member, convert_expr(x, "XbdAttrValue(x_a, x_i)")))
                lines.append("          continue;")
                lines.append("        }")
            lines.append("        break;")
        lines.append("      default:")
        lines.append("        break;")
        lines.append("    }")
    if "silent" not in t.flags:
        lines.append("    UnknownAttribute(x_a, x_i);")
    lines.append("  }")
    lines.append("}")
    return lines


def gen_child_ended(t, by_name, name):
    item, cb, on_doc = t.stream
    c = next(x for x in t.children if x.name == item)
    target = "static_cast<%s*>(FDoc)->%s" % (DOC_CLASS[-1], cb) if on_doc else cb
    lines = ["void %s::%s() {" % (t.name, name)]
    lines.append("  if (%s.FFlags != 0 && %s) {" % (c.member, target))
    lines.append("    %s(%s);" % (target, c.member))
    if "reset-after" in t.flags:
        ct = by_name[c.cls]
        if ct.own_text:
            lines.append("    %s.Text.clear();" % c.member)
        lines.append("    %s.Clear();" % c.member)
    lines.append("  }")
    lines.append("  %s.FFlags = 0;" % c.member)
    lines.append("}")
    return lines


DOC_CLASS = ["TXBDDocBase"]
WRITER = [False]


def assigned_test(a):
    """The condition under which attribute a differs from its start value."""
    if a.kind == "text":
        return "!%s.empty()" % a.member
    return "%s != %s" % (a.member, start_expr(a))


def gen_count_assigned(t):
    """Counts the attributes that differ from their start values, the
    children's counts and non-empty own text; sets the flag bits 0 (children),
    1 (attributes) and 2 (own text) beside the present flag."""
    lines = ["int32_t %s::CountAssigned() {" % t.name,
             "  int32_t x_attrs = 0, x_children = 0, x_text = 0;"]
    for a in t.attrs:
        if a.kind == "ignored":
            continue
        lines.append("  if (%s) ++x_attrs;" % assigned_test(a))
    for c in t.children:
        if c.form == "text":
            lines.append("  if (!%s.empty()) ++x_children;" % c.member)
        elif c.form == "textlist":
            lines.append("  x_children += %s.Count();" % c.member)
        else:
            lines.append("  x_children += %s.CountAssigned();" % c.member)
    if t.own_text:
        lines.append("  if (!Text.empty()) x_text = 1;")
    lines.append("  FFlags = static_cast<uint8_t>((FFlags & kPresent) | (x_children > 0 ? 1 : 0) | "
                 "(x_attrs > 0 ? 2 : 0) | (x_text > 0 ? 4 : 0));")
    lines.append("  return x_attrs + x_children + x_text;")
    lines.append("}")
    return lines


def gen_write(t):
    lines = ["void %s::Write(TXbdWriteXML& x_w, std::string_view x_name) {" % t.name]
    for a in t.attrs:
        if a.kind == "ignored":
            continue
        if a.kind == "text":
            value = a.member
        else:
            value = "%sName(%s)" % (enum_func(a.enum), a.member)
        lines.append("  if (%s) x_w.AddAttribute(%s, %s);" % (assigned_test(a), cstr(a.name), value))
    if t.own_text:
        lines.append("  if (!Text.empty()) x_w.SetPendingText(Text);")
    if not t.children:
        lines.append("  x_w.EmptyElement(x_name);")
        lines.append("}")
        return lines
    lines.append("  if ((FFlags & 1) == 0) {")
    lines.append("    x_w.EmptyElement(x_name);")
    lines.append("    return;")
    lines.append("  }")
    lines.append("  const std::string x_text = x_w.PendingText();")
    lines.append("  x_w.SetPendingText({});")
    lines.append("  x_w.BeginElement(x_name);")
    for c in t.children:
        n = cstr(c.name)
        if c.form == "text":
            lines.append("  if (!%s.empty()) x_w.SimpleElement(%s, %s);" % (c.member, n, c.member))
        elif c.form == "textlist":
            lines.append("  for (int x_i = 0; x_i < %s.Count(); ++x_i) x_w.SimpleElement(%s, %s.GetItems(x_i));"
                         % (c.member, n, c.member))
        elif c.form == "list":
            lines.append("  for (int x_i = 0; x_i < %s.Count(); ++x_i)" % c.member)
            lines.append("    if ((%s.Items(x_i)->FFlags & 7) != 0) %s.Items(x_i)->Write(x_w, %s);" % (c.member, c.member, n))
        else:
            lines.append("  if ((%s.FFlags & 7) != 0) %s.Write(x_w, %s);" % (c.member, c.member, n))
    lines.append("  x_w.SetPendingText(x_text);")
    lines.append("  x_w.EndElement();")
    lines.append("}")
    return lines


def method_name(t, method):
    return method + "Gen" if method in t.hooks else method


def gen_header(unit, ns, types, ordered, enums, lists, includes, by_name, own_ns=""):
    L = ["// Generated by tools/xbdgen/xbdgen.py from the binding tables. Do not edit.",
         "#pragma once", "", "#include <cstdint>", "#include <functional>", "#include <string>",
         "#include <string_view>", "", '#include "xbdRuntime.h"']
    if WRITER[0]:
        L.append('#include "xbdWriteXML.h"')
    L.append("")
    if ns:
        L.append("namespace %s {" % ns)
        L.append("")
    if own_ns:
        L.append("// The namespace a document of this binding names as its own to its reader.")
        L.append("inline constexpr std::string_view kOwnNamespace = %s;" % cstr(own_ns))
        L.append("")
    for t in types:
        L.append("class %s;" % t.name)
    for doc in DOC_CLASS[1:]:
        L.append("class %s;" % doc)
    L.append("")
    L.append("// Enumeration lookups: each gives the ordinal of a value of its own enumeration")
    L.append("// (letter case ignored), 0 for a text that is none of its values.")
    for e in enums:
        L.append("uint8_t %s(std::string_view text);" % enum_func(e))
    L.append("")
    if WRITER[0]:
        L.append("// The value of an ordinal as written; empty for an ordinal of no value.")
        for e in enums:
            L.append("std::string_view %sName(uint8_t ordinal);" % enum_func(e))
        L.append("")
    L.append("// The list of all enumeration names: prefix + value, with the value's ordinal.")
    L.append("TXbdEnumNames& EnumNames();")
    L.append("void FillEnumNames(TXbdEnumNames& names);")
    L.append("int StrToEnum(std::string_view text);")
    L.append("")
    for cls in lists:
        L += ["class %sXbdList : public TXBDBaseObjectList {" % cls,
              " public:",
              "  explicit %sXbdList(TXBDDocBase* doc) : TXBDBaseObjectList(doc) {}" % cls,
              "  %s* Add();" % cls,
              "  %s* Items(int index) const;" % cls,
              "  %s* GetItems(int index) const { return Items(index); }" % cls,
              "};", ""]
    for t in ordered:
        L.append("class %s : public TXBDBase {" % t.name)
        L.append(" public:")
        L.append("  explicit %s(TXBDDocBase* doc);" % t.name)
        if t.children or t.hooks & {"HandleElement"}:
            if "HandleElement" in t.hooks:
                L.append("  TXBDBase* HandleElement(TXBDReader& x_r) override;")
            L.append("  TXBDBase* %s(TXBDReader& x_r)%s;" % (method_name(t, "HandleElement"),
                                                         "" if "HandleElement" in t.hooks else " override"))
        if t.attrs:
            if "HandleAttributes" in t.hooks:
                L.append("  void HandleAttributes(TXbdXMLAttributeList& x_a) override;")
            L.append("  void %s(TXbdXMLAttributeList& x_a)%s;" % (
                method_name(t, "HandleAttributes"), "" if "HandleAttributes" in t.hooks else " override"))
        if t.stream or "ChildEnded" in t.hooks:
            if "ChildEnded" in t.hooks:
                L.append("  void ChildEnded() override;")
            if t.stream:
                L.append("  void %s()%s;" % (method_name(t, "ChildEnded"), "" if "ChildEnded" in t.hooks else " override"))
        if WRITER[0]:
            L.append("  int32_t CountAssigned() override;")
            if not t.is_root:
                L.append("  // Writes the element under name: the attributes that differ from their")
                L.append("  // start values, the assigned children, the own text.")
                L.append("  void Write(TXbdWriteXML& x_w, std::string_view x_name);")
        if "Clear" in t.hooks:
            L.append("  void Clear() override;")
        L.append("  void %s()%s;" % (method_name(t, "Clear"), "" if "Clear" in t.hooks else " override"))
        L.append("")
        for a in t.attrs:
            if a.kind == "ignored":
                continue
            L.append("  %s %s;" % (cpp_type(a), a.member))
        for c in t.children:
            if c.form == "text":
                L.append("  %s %s;" % ("TTextBlock" if c.block else "std::string", c.member))
            elif c.form == "textlist":
                L.append("  TXbdTextList %s;" % c.member)
            elif c.form == "list":
                L.append("  %sXbdList %s;" % (c.cls, c.member))
            else:
                L.append("  %s %s;" % (c.cls, c.member))
        if t.own_text:
            L.append("  std::string Text;")
        if t.stream and not t.stream[2]:
            ic = next(x for x in t.children if x.name == t.stream[0])
            L.append("  std::function<void(%s&)> %s;" % (ic.cls, t.stream[1]))
        for (cb, cls) in t.callbacks:
            L.append("  std::function<void(%s&)> %s;" % (cls, cb))
        if "doc-attrs" in t.flags:
            L.append("  TXbdTextList Attributes;")
        L.append("};")
        L.append("")
    if ns:
        L.append("}  // namespace %s" % ns)
    return "\n".join(L) + "\n"


def gen_source(unit, ns, types, lists, by_name, includes):
    L = ["// Generated by tools/xbdgen/xbdgen.py from the binding tables. Do not edit.",
         '#include "%s.h"' % unit, ""]
    for inc in includes:
        L.append('#include "%s"' % inc)
    L.append("")
    if ns:
        L.append("namespace %s {" % ns)
        L.append("")
    for cls in lists:
        L += ["%s* %sXbdList::Add() {" % (cls, cls),
              "  return static_cast<%s*>(AddItem(std::make_unique<%s>(FDoc)));" % (cls, cls),
              "}",
              "%s* %sXbdList::Items(int index) const {" % (cls, cls),
              "  return static_cast<%s*>(ItemAt(index));" % cls,
              "}", ""]
    for t in types:
        n_children = len(t.children)
        n_attrs = len(t.attrs)
        init = ["TXBDBase(doc, %d, %d)" % (n_children, n_attrs)]
        for a in t.attrs:
            if a.kind in ("text", "list", "ignored"):
                continue
            init.append("%s(%s)" % (a.member, start_expr(a)))
        for c in t.children:
            if c.form in ("single", "list"):
                init.append("%s(doc)" % c.member)
        L.append("%s::%s(TXBDDocBase* doc)" % (t.name, t.name))
        L.append("    : " + ",\n      ".join(init) + " {")
        for a in t.attrs:
            if a.kind == "list" and a.start:
                for item in a.start.split():
                    L.append("  XbdListAdd(%s, %s);" % (a.member, cstr(item)))
        L.append("}")
        L.append("")
        if t.children:
            L += gen_handle_element(t, by_name, method_name(t, "HandleElement"))
            L.append("")
        if t.attrs:
            L += gen_handle_attributes(t, method_name(t, "HandleAttributes"))
            L.append("")
        if t.stream:
            L += gen_child_ended(t, by_name, method_name(t, "ChildEnded"))
            L.append("")
        if WRITER[0]:
            L += gen_count_assigned(t)
            L.append("")
            if not t.is_root:
                L += gen_write(t)
                L.append("")
        L.append("void %s::%s() {" % (t.name, method_name(t, "Clear")))
        for s in reset_lines(t, by_name, ""):
            L.append("  " + s)
        L.append("}")
        L.append("")
    if ns:
        L.append("}  // namespace %s" % ns)
    return "\n".join(L) + "\n"


def gen_enums(unit, ns, enums):
    L = ["// Generated by tools/xbdgen/xbdgen.py from the binding tables. Do not edit.",
         '#include "%s.h"' % unit, "", "#include <array>", ""]
    if ns:
        L.append("namespace %s {" % ns)
        L.append("")
    L.append("namespace {")
    for e in enums:
        L.append("constexpr std::array<std::string_view, %d> k%s = {" % (len(e.values), e.ident))
        for v in e.values:
            L.append("    %s," % cstr(v))
        L.append("};")
    L.append("}  // namespace")
    L.append("")
    for e in enums:
        L.append("uint8_t %s(std::string_view text) {" % enum_func(e))
        L.append("  return XbdEnumOrdinal(k%s.data(), k%s.size(), text);" % (e.ident, e.ident))
        L.append("}")
    L.append("")
    L.append("void FillEnumNames([[maybe_unused]] TXbdEnumNames& names) {")
    for e in enums:
        L.append("  for (size_t i = 0; i < k%s.size(); ++i) names.Add(%s, k%s[i], static_cast<int>(i));"
                 % (e.ident, cstr(e.prefix), e.ident))
    L.append("}")
    L.append("")
    L.append("TXbdEnumNames& EnumNames() {")
    L.append("  static TXbdEnumNames* names = [] {")
    L.append("    auto* list = new TXbdEnumNames();")
    L.append("    FillEnumNames(*list);")
    L.append("    return list;")
    L.append("  }();")
    L.append("  return *names;")
    L.append("}")
    L.append("")
    L.append("int StrToEnum(std::string_view text) { return EnumNames().Find(text); }")
    if WRITER[0]:
        L.append("")
        for e in enums:
            L.append("std::string_view %sName(uint8_t ordinal) {" % enum_func(e))
            L.append("  return ordinal < k%s.size() ? k%s[ordinal] : std::string_view();" % (e.ident, e.ident))
            L.append("}")
    L.append("")
    if ns:
        L.append("}  // namespace %s" % ns)
    return "\n".join(L) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--unit", required=True, help="base name of the generated files")
    ap.add_argument("--namespace", default="", help="C++ namespace of the generated classes")
    ap.add_argument("--out", required=True, help="output folder")
    ap.add_argument("--own-namespace", default="", help="namespace URI whose elements the documents read unprefixed")
    ap.add_argument("--doc-class", default="", help="document class that holds stream-doc callbacks")
    ap.add_argument("--include", action="append", default=[], help="extra header for the sources")
    ap.add_argument("--expect-types", type=int, help="number of element types (the root not counted)")
    ap.add_argument("--expect-lists", type=int, help="number of list classes")
    ap.add_argument("--writer", action="store_true", help="also emit CountAssigned and Write")
    ap.add_argument("tables", nargs="+")
    args = ap.parse_args(argv)
    WRITER[0] = args.writer
    if args.doc_class:
        DOC_CLASS.append(args.doc_class)
    try:
        types, enums = read_tables(args.tables)
        by_name = check(types, enums, args.expect_types, args.expect_lists)
        if any(t.stream and t.stream[2] for t in types) and len(DOC_CLASS) < 2:
            fail("tables", "stream-doc needs --doc-class")
        ordered = order_types(types, by_name)
        lists = list_classes(types)
        if WRITER[0]:
            for t in types:
                for a in t.attrs:
                    if a.kind not in ("text", "enum", "ignored"):
                        fail(a.where, "--writer: attribute \"%s\" of kind %s cannot be written" % (a.name, a.kind))
    except GenError as e:
        print("xbdgen: error: %s" % e, file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    write_if_changed(os.path.join(args.out, args.unit + ".h"),
                     gen_header(args.unit, args.namespace, types, ordered, enums, lists, args.include, by_name,
                                args.own_namespace))
    tables = [os.path.splitext(os.path.basename(p))[0] for p in args.tables]
    for table in tables:
        sub = [t for t in types if t.table == table]
        sub_lists = [c for c in lists if by_name[c].table == table]
        write_if_changed(os.path.join(args.out, "%s_%s.cpp" % (args.unit, table)),
                         gen_source(args.unit, args.namespace, sub, sub_lists, by_name, args.include))
    write_if_changed(os.path.join(args.out, args.unit + "_enums.cpp"), gen_enums(args.unit, args.namespace, enums))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
