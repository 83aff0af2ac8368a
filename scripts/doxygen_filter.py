#!/usr/bin/env python3
"""Doxygen input filter: reads the public headers' plain // comments as
documentation, so that the headers keep reading as they do.

  - The comment block that opens a header documents the file; when its first
    line names a class the header declares ("CName: ..."), it documents that
    class as well.
  - A // block directly above a declaration (no blank line between) documents
    it. When several declarations follow one block, each gets it.
  - A trailing // comment on a declaration inside a class or enum documents
    that member.
  - A heading inside a class ("// ---- Building ----") opens a section: a
    named member group up to the next heading or access label, introduced by
    the comment lines under the heading and the notes after them.
  - Protected and private members are the classes' own steps, and the
    members defined out of their class are documented at the declaration:
    both are left out (a \\cond section, INTERNAL, that ENABLED_SECTIONS can
    bring back).
  - Every class page names the one header a host includes; the library's
    building blocks (INTERNAL_CLASSES) are marked as such.
  - In the text, rows of id ranges ("areas  100001 .. 500000") become a table,
    indented entries (an entry line, its continuation indented deeper) a
    list, and a "REQUIRES:" a paragraph of its own (the Doxyfile's alias).
Blocks followed by a blank line (section headings aside, notes on a group)
stay plain comments.

Every line of the header stays on its line, so that Doxygen's messages give
the header's own line numbers; what has no line of its own (a copy of a
block for the second declaration under it, a group's bounds) shares one, and
the file's and classes' documentation follows the last line.
Usage: doxygen_filter.py <header>; writes to stdout.
"""
import re
import sys

# The header a host includes, shown on every class page.
HOST_HEADER = "qortree.h"
# The classes the tree is built from: a host reaches them through the tree
# and its nodes and need not make or call them itself.
INTERNAL_CLASSES = {"CBSTree", "TBSTree", "CTreeNode", "CIdPointers", "CDLLMemory",
                    "CQORObjTreeNodeHolder"}
INTERNAL_BRIEF = "[internal]"
INTERNAL_NOTE = ("\\note Library internal: a building block of the tree, listed for reference. "
                 "A host reaches it through the tree and its nodes and need not use it itself. "
                 "See \\ref internals.")

COMMENT = re.compile(r"^(\s*)//(?!/)(.*)$")
TRAILING = re.compile(r"^(\s*[^/\s].*?[;,])(\s+)//(?!/)\s?(.*)$")
NOT_DECL = re.compile(r"^\s*(#(?!define)|public:|private:|protected:|}|$)")
HEADING = re.compile(r"^(\s*)// -{3,} (.+?) *-*\s*$")
ACCESS = re.compile(r"^(\s*)(public|protected|private):\s*$")
CLASS_DEF = re.compile(r"^(\s*)(class|struct|union|enum)\b(?:\s+class)?(?:\s+\w+_EXPORT)?"
                       r"\s+(\w+)[^;]*$")
TEMPLATE = re.compile(r"^\s*template\s*<.*>\s*$")
MEMBER_DEF = re.compile(r"^[^(/]*\b\w+(<[^<>()]*>)?::(~?\w+|operator\W+)\s*\(")
RANGE_ENTRY = re.compile(r"([A-Za-z][\w\- ]*?)\s+(\d+) \.\. +(\d+)")
RANGE_ROW = re.compile(r"^\s{2,}(?:[A-Za-z][\w\- ]*?\s+\d+ \.\. +\d+\s*)+$")

GROUP_OPEN = "/*@{*/"
GROUP_CLOSE = "/*@}*/"
HIDE = "/** \\cond INTERNAL */"
SHOW = "/** \\endcond */"


def body_of(line):
    return COMMENT.match(line).group(2)


def indent_of(text):
    return len(text) - len(text.lstrip(" "))


def markdown(bodies):
    """The bodies of a comment block (what follows the //), line for line,
    with range rows turned into a table, indented entries into a list and
    preconditions into their paragraph."""
    out, i = [], 0
    while i < len(bodies):
        if RANGE_ROW.match(bodies[i]):
            start = len(out)
            while i < len(bodies) and RANGE_ROW.match(bodies[i]):
                out.append(" " + "".join("<tr><td>%s</td><td>%s – %s</td></tr>" %
                                         (kind.strip(), first, last)
                                         for kind, first, last in RANGE_ENTRY.findall(bodies[i])))
                i += 1
            out[start] = " <table><tr><th>Kind</th><th>Ids</th></tr>" + out[start][1:]
            out[-1] += "</table>"
            continue
        base = indent_of(bodies[i])
        if bodies[i].lstrip().startswith(("- ", "* ")):
            # A list already: the item and its continuation lines as they are.
            out.append(bodies[i])
            i += 1
            while i < len(bodies) and bodies[i].strip() and indent_of(bodies[i]) > base:
                out.append(bodies[i])
                i += 1
            continue
        if base >= 3 and not bodies[i].lstrip().startswith("|"):
            # Entries: each starts at the run's indent, its continuation lines
            # are indented deeper. Lines of code (ending in ; { or }) stay as
            # they are.
            end = i
            while end < len(bodies) and bodies[end].strip() and indent_of(bodies[end]) >= base:
                end += 1
            run = bodies[i:end]
            if any(b.rstrip().endswith((";", "{", "}")) for b in run):
                out += run
            else:
                out += [(" - " if indent_of(b) == base else "   ") + b.strip() for b in run]
            i = end
            continue
        out.append(bodies[i].replace("REQUIRES: ", "\\requires "))
        i += 1
    return out


def doc(block, indent=None):
    """A comment block as Doxygen lines, line for line."""
    if indent is None:
        indent = COMMENT.match(block[0]).group(1)
    return [indent + "///" + b for b in markdown([body_of(l) for l in block])]


def one_line(block):
    """A comment block as one Doxygen comment, for a line shared with code."""
    text = " ".join(b.strip() for b in markdown([body_of(l) for l in block]) if b.strip())
    return "/** %s */ " % text.replace("*/", "*&#47;")


def class_doc(block, name, indent):
    """A class's comment block as Doxygen lines, a building block's brief
    marked as such."""
    out = doc(block, indent)
    out[-1] += INCLUDE
    if name in INTERNAL_CLASSES:
        first = next(k for k, l in enumerate(out) if l.strip("/ "))
        out[first] = out[first].replace("///", "/// " + INTERNAL_BRIEF, 1)
    return out


INCLUDE = " \\headerfile %s \"%s\"" % (HOST_HEADER, HOST_HEADER)


def class_marks(name):
    """The mark of a building block, for the tail (the include goes with the
    class's own block)."""
    if name not in INTERNAL_CLASSES:
        return []
    return ["/// \\class %s" % name, "/// " + INTERNAL_NOTE, "/// \\ingroup internals", ""]


def leading_block(lines):
    end = 0
    while end < len(lines) and COMMENT.match(lines[end]):
        end += 1
    return end


def file_docs(lines, end, text):
    """The documentation of the file, and of its class when the opening block
    names one: it follows the last line."""
    body = [body_of(l) for l in lines[:end]]
    named = re.match(r"^ (\w+)(<\w+>)?: ", body[0]) if body else None
    name = named.group(1) if named else None
    exported = re.findall(r"^(?:class|struct) \w+_EXPORT (\w+)\b[^;]*$", text, re.M)
    if not name and len(exported) == 1:
        name = exported[0]  # the one class the header is about
    if name and re.search(r"^(class|struct) (\w+_EXPORT )?%s\b[^;]*$" % name, text, re.M):
        out = ["/// \\file", "///" + body[0], "", "/// \\class %s" % name]
        out += class_doc(lines[:end], name, "") + [""] + class_marks(name)
        return out, name
    return ["/// \\file"] + doc(lines[:end], "") + [""], None


def statements(run):
    """Splits a run of code lines into its declarations (brace depth 0 ends one)."""
    depth, parts, current = 0, [], []
    for line in run:
        current.append(line)
        code = line.split("//", 1)[0]
        depth += code.count("{") - code.count("}")
        if depth == 0 and (code.rstrip().endswith((";", "}", ",")) or
                           code.lstrip().startswith("#define")):
            parts.append(current)
            current = []
    if current:
        parts.append(current)
    return parts


def with_trailing(code):
    t = TRAILING.match(code)
    return "%s%s///< %s" % t.groups() if t else code


def with_suffix(line, suffix):
    """`suffix` after the code of `line`, before its comment if it has one."""
    code, sep, comment = line.partition("//")
    return code.rstrip() + " " + suffix + ("  " + sep + comment if sep else "")


def is_definition(lines, i):
    """An out-of-class member definition: its declaration carries the docs."""
    line = lines[i]
    if TEMPLATE.match(line) and i + 1 < len(lines):
        line = lines[i + 1]
    return MEMBER_DEF.match(line) is not None


def is_class_start(lines, i):
    if CLASS_DEF.match(lines[i]):
        return True
    return TEMPLATE.match(lines[i]) is not None and i + 1 < len(lines) and \
        CLASS_DEF.match(lines[i + 1]) is not None


class Filter:
    def __init__(self, lines):
        self.lines = lines
        self.out = []  # one line for each line of the header
        self.tail = []  # what follows the last line
        self.prefix = ""  # what the next line written begins with
        self.scopes = []  # [indent, kind, hidden]: the classes and enums now open
        self.marked = set()  # the classes whose marks are in the tail
        self.section = False  # a named member group is open

    def emit(self, line):
        if self.prefix:
            stripped = line.lstrip()
            line = line[:len(line) - len(stripped)] + self.prefix + stripped
            self.prefix = ""
        self.out.append(line)

    def mark_class(self, name):
        if name not in self.marked:
            self.marked.add(name)
            self.tail += class_marks(name)

    def close_section(self):
        """Ends the open group on the blank line before, else on the next line."""
        if not self.section:
            return
        self.section = False
        if self.out and self.out[-1].strip() == "" and not self.prefix:
            self.out[-1] = self.scopes[-1][0] + "  " + GROUP_CLOSE
        else:
            self.prefix += GROUP_CLOSE + " "

    def in_public_class(self):
        return bool(self.scopes) and self.scopes[-1][1] != "enum" and not self.scopes[-1][2]

    def scope_line(self, line):
        """Access labels and class ends; True when handled."""
        a = ACCESS.match(line)
        if a and self.scopes and self.scopes[-1][1] != "enum":
            self.close_section()
            scope = self.scopes[-1]
            if scope[2]:
                self.prefix += SHOW + " "
            scope[2] = a.group(2) != "public"
            self.emit(line + ("  " + HIDE if scope[2] else ""))
            return True
        if self.scopes and re.match(r"^%s};" % self.scopes[-1][0], line):
            self.close_section()
            if self.scopes[-1][2]:
                self.prefix += SHOW + " "
            self.scopes.pop()
            self.emit(line)
            return True
        return False

    def copy_body(self, i, hide=False):
        """Copies the code from line i to the end of the braces it opens (or
        its semicolon), comments left plain, hidden when asked; gives the
        next line."""
        depth, first = 0, len(self.out)
        if hide:
            self.prefix += HIDE + " "
        while i < len(self.lines):
            code = self.lines[i].split("//", 1)[0]
            depth += code.count("{") - code.count("}")
            self.emit(self.lines[i])
            i += 1
            if depth <= 0 and code.rstrip().endswith(("}", ";")):
                break
        if hide:
            self.out[-1] = with_suffix(self.out[-1], SHOW)
        assert len(self.out) > first
        return i

    def heading(self, i, indent, title):
        """A section: its name, its introduction, then the members."""
        lines = self.lines
        self.close_section()
        self.emit(indent + "/// @name " + title)
        i += 1
        intro = []
        while i < len(lines) and COMMENT.match(lines[i]) and not HEADING.match(lines[i]):
            intro.append(lines[i])
            i += 1
        # Notes after a blank line that stand over no declaration of their
        # own (a blank line follows them) belong to the introduction.
        while (i + 1 < len(lines) and lines[i].strip() == "" and COMMENT.match(lines[i + 1]) and
               not HEADING.match(lines[i + 1])):
            j = i + 1
            while j < len(lines) and COMMENT.match(lines[j]):
                j += 1
            if j < len(lines) and lines[j].strip() != "":
                break
            intro.append(indent + "//")
            intro.extend(lines[i + 1:j])
            i = j
        for line in doc(intro, indent) if intro else []:
            self.emit(line)
        self.section = True
        if i < len(lines) and lines[i].strip() == "":
            self.emit(indent + GROUP_OPEN)
            i += 1
        else:
            self.prefix += GROUP_OPEN + " "
            return i
        # Declarations right after the introduction, with no comment of their
        # own, are what it describes.
        if (intro and i < len(lines) and not NOT_DECL.match(lines[i]) and
                not COMMENT.match(lines[i]) and not is_class_start(lines, i)):
            return self.run(i, intro, in_place=False)
        return i

    def run(self, i, block, in_place):
        """The declarations that follow `block` (from line i), documented by
        it: the first by the block on its lines above when `in_place`, the
        others by a copy on their own first line."""
        lines = self.lines
        run_end, depth = i, 0
        while run_end < len(lines) and (depth > 0 or (not NOT_DECL.match(lines[run_end]) and
                                                      not COMMENT.match(lines[run_end]) and
                                                      not is_class_start(lines, run_end))):
            code = lines[run_end].split("//", 1)[0]
            depth += code.count("{") - code.count("}")
            run_end += 1
        for k, part in enumerate(statements(lines[i:run_end])):
            if k > 0 or not in_place:
                self.prefix += one_line(block)
            for code in part:
                self.emit(with_trailing(code))
        return run_end

    def block(self, i):
        """A comment block from line i and what it documents."""
        lines = self.lines
        start = i
        while i < len(lines) and COMMENT.match(lines[i]) and not (i > start and
                                                                 HEADING.match(lines[i])):
            i += 1
        block = lines[start:i]
        # A note over the declarations after a blank line, which have no
        # comment of their own, documents them.
        note = (i + 1 < len(lines) and lines[i].strip() == "" and
                not NOT_DECL.match(lines[i + 1]) and not COMMENT.match(lines[i + 1]))
        target = i + 1 if note else i
        if (not note and (i >= len(lines) or NOT_DECL.match(lines[i]))) or (
                not self.scopes and is_definition(lines, target)):
            for line in block:
                self.emit(line)
            return i
        if is_class_start(lines, target):
            # A class or enum: the block is its own; its body is read line by line.
            c = CLASS_DEF.match(lines[target]) or CLASS_DEF.match(lines[target + 1])
            top = not self.scopes and c.group(2) != "enum"
            # A nested class gets a page of its own too, which names the
            # header a host includes.
            nested_class = c.group(2) != "enum"
            for line in class_doc(block, c.group(3), None) if nested_class else doc(block):
                self.emit(line)
            if top:
                self.mark_class(c.group(3))
            return i
        for line in doc(block):
            self.emit(line)
        if note:
            self.emit(lines[i])
            i += 1
        return self.run(i, block, in_place=True)

    def filter(self):
        lines = self.lines
        end = leading_block(lines)
        if end:
            self.tail, name = file_docs(lines, end, "\n".join(lines))
            if name:
                self.marked.add(name)
            for line in lines[:end]:
                self.emit(line)
        i = end
        while i < len(lines):
            line = lines[i]
            h = HEADING.match(line)
            if h and self.in_public_class():
                i = self.heading(i, h.group(1), h.group(2))
            elif COMMENT.match(line):
                i = self.block(i)
            elif self.scope_line(line):
                i += 1
            elif not self.scopes and is_definition(lines, i):
                i = self.copy_body(i, hide=True)
            elif CLASS_DEF.match(line):
                # Members before the first label are shown or hidden by
                # Doxygen itself (a class's are private).
                c = CLASS_DEF.match(line)
                self.scopes.append([c.group(1), c.group(2), False])
                self.emit(line)
                i += 1
            elif not line.lstrip().startswith("namespace") and (
                    line.split("//", 1)[0].count("{") > line.split("//", 1)[0].count("}")):
                i = self.copy_body(i)
            else:
                self.emit(line if line.lstrip().startswith(("return", "#")) else
                          with_trailing(line))
                i += 1
        # Each line of the header on its own line: Doxygen's line numbers are
        # the header's.
        assert len(self.out) == len(lines), (len(self.out), len(lines))
        return "\n".join(self.out + self.tail)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = f.read().split("\n")
    sys.stdout.write(Filter(lines).filter())


if __name__ == "__main__":
    main()
