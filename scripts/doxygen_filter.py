#!/usr/bin/env python3
"""Doxygen input filter: reads the public headers' plain // comments as
documentation, so that the headers keep reading as they do.

  - The comment block that opens a header documents the file; when its first
    line names a class the header declares ("CName: ..."), it documents that
    class as well.
  - A // block directly above a declaration (no blank line between) documents
    it. When several declarations follow one block, they share it: outside a
    section each gets it through a member group, inside a section (groups do
    not nest) each gets a copy.
  - A trailing // comment on a declaration inside a class or enum documents
    that member.
  - A heading inside a class ("// ---- Building ----") opens a section: a
    named member group up to the next heading or access label, introduced by
    the comment lines under the heading and the notes after them.
  - Protected and private members are the classes' own steps: they are left
    out (a \\cond section, INTERNAL, that ENABLED_SECTIONS can bring back).
  - Every documented class names the one header a host includes; the
    library's building blocks (INTERNAL_CLASSES) are marked as such.
  - In the text, rows of id ranges ("areas  100001 .. 500000") become a table,
    indented entries (an entry line, its continuation indented deeper) a
    list, and a "REQUIRES:" a paragraph of its own.
Blocks followed by a blank line (section headings aside, notes on a group)
stay plain comments. Usage: doxygen_filter.py <header>; writes to stdout.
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


def body_of(line):
    return COMMENT.match(line).group(2)


def indent_of(text):
    return len(text) - len(text.lstrip(" "))


def markdown(bodies):
    """The bodies of a comment block (what follows the //), with range rows
    turned into a table and indented entries into a list."""
    out, i = [], 0
    while i < len(bodies):
        if RANGE_ROW.match(bodies[i]):
            out.append(" | Kind | Ids |")
            out.append(" |---|---|")
            while i < len(bodies) and RANGE_ROW.match(bodies[i]):
                for kind, first, last in RANGE_ENTRY.findall(bodies[i]):
                    out.append(" | %s | %s – %s |" % (kind.strip(), first, last))
                i += 1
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
            # are indented deeper.
            while i < len(bodies) and bodies[i].strip() and indent_of(bodies[i]) >= base:
                text = bodies[i].strip()
                out.append((" - " if indent_of(bodies[i]) == base else "   ") + text)
                i += 1
            continue
        if "REQUIRES: " in bodies[i]:
            # A precondition stands as a paragraph of its own, under its word.
            before, after = bodies[i].split("REQUIRES: ", 1)
            if before.strip():
                out.append(before.rstrip())
            out += [" \\par REQUIRES:", " " + after]
            i += 1
            continue
        out.append(bodies[i])
        i += 1
    return out


def doc(block, indent=None, marker="///"):
    """A comment block as Doxygen lines."""
    if indent is None:
        indent = COMMENT.match(block[0]).group(1)
    return [indent + marker + b for b in markdown([body_of(l) for l in block])]


def class_doc(block, name, indent):
    """A class's comment block as Doxygen lines, a building block's brief
    marked as such."""
    out = doc(block, indent)
    if name in INTERNAL_CLASSES:
        first = next(k for k, l in enumerate(out) if l.strip("/ "))
        out[first] = out[first].replace("///", "/// " + INTERNAL_BRIEF, 1)
    return out


def class_marks(name, indent):
    """What every top-level class's documentation adds: its include, and the
    mark of a building block."""
    out = [indent + "/// \\headerfile %s \"%s\"" % (HOST_HEADER, HOST_HEADER)]
    if name in INTERNAL_CLASSES:
        out += [indent + "///", indent + "/// " + INTERNAL_NOTE, indent + "/// \\ingroup internals"]
    return out


def leading_block(lines):
    end = 0
    while end < len(lines) and COMMENT.match(lines[end]):
        end += 1
    return end


def file_docs(lines, end, text):
    out = ["/// \\file"]
    body = [body_of(l) for l in lines[:end]]
    named = re.match(r"^ (\w+)(<\w+>)?: ", body[0]) if body else None
    name = named.group(1) if named else None
    exported = re.findall(r"^(?:class|struct) \w+_EXPORT (\w+)\b[^;]*$", text, re.M)
    if not name and len(exported) == 1:
        name = exported[0]  # the one class the header is about
    if name and re.search(r"^(class|struct) (\w+_EXPORT )?%s\b[^;]*$" % name, text, re.M):
        out.append("///" + body[0])
        out.append("")
        out.append("/// \\class %s" % name)
        out.extend(class_doc(lines[:end], name, ""))
        out.extend(class_marks(name, ""))
        return out
    out.extend(doc(lines[:end], ""))
    return out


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
        self.out = []
        self.scopes = []  # [indent, kind, hidden]: the classes and enums now open
        self.section = False  # a named member group is open

    def close_section(self):
        if self.section:
            self.out.append(self.scopes[-1][0] + "  ///@}")
            self.section = False

    def in_public_class(self):
        return bool(self.scopes) and self.scopes[-1][1] != "enum" and not self.scopes[-1][2]

    def scope_line(self, line):
        """Access labels and class ends; True when handled."""
        a = ACCESS.match(line)
        if a and self.scopes and self.scopes[-1][1] != "enum":
            self.close_section()
            scope = self.scopes[-1]
            if scope[2]:
                self.out.append(scope[0] + "  /// \\endcond")
            self.out.append(line)
            scope[2] = a.group(2) != "public"
            if scope[2]:
                self.out.append(scope[0] + "  /// \\cond INTERNAL")
            return True
        if self.scopes and re.match(r"^%s};" % self.scopes[-1][0], line):
            self.close_section()
            if self.scopes[-1][2]:
                self.out.append(self.scopes[-1][0] + "  /// \\endcond")
            self.scopes.pop()
            self.out.append(line)
            return True
        return False

    def copy_body(self, i):
        """Copies the code from line i to the end of the braces it opens (or
        its semicolon), comments left plain; gives the next line."""
        depth = 0
        while i < len(self.lines):
            code = self.lines[i].split("//", 1)[0]
            depth += code.count("{") - code.count("}")
            self.out.append(self.lines[i])
            i += 1
            if depth <= 0 and code.rstrip().endswith(("}", ";")):
                break
        return i

    def heading(self, i, indent, title):
        """A section: its name, its introduction, then the members."""
        lines = self.lines
        self.close_section()
        i += 1
        intro = []
        while i < len(lines) and COMMENT.match(lines[i]):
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
        self.out.append(indent + "/// @name " + title)
        if intro:
            self.out.extend(doc(intro, indent))
        self.out.append(indent + "///@{")
        self.section = True
        # Declarations right after the introduction, with no comment of their
        # own, are what it describes.
        if (intro and i + 1 < len(lines) and lines[i].strip() == "" and
                not NOT_DECL.match(lines[i + 1]) and not COMMENT.match(lines[i + 1])):
            self.out.append("")
            return self.run(i + 1, intro)
        return i

    def run(self, i, block):
        """The declarations that follow `block` (from line i), documented by it."""
        lines = self.lines
        run_end, depth = i, 0
        while run_end < len(lines) and (depth > 0 or (not NOT_DECL.match(lines[run_end]) and
                                                      not COMMENT.match(lines[run_end]) and
                                                      not is_class_start(lines, run_end))):
            code = lines[run_end].split("//", 1)[0]
            depth += code.count("{") - code.count("}")
            run_end += 1
        parts = statements(lines[i:run_end])
        if len(parts) > 1 and self.section:
            for part in parts:  # member groups do not nest: a copy for each
                self.out.extend(doc(block))
                self.out.extend(with_trailing(code) for code in part)
            return run_end
        indent = COMMENT.match(block[0]).group(1)
        self.out.extend(doc(block))
        if len(parts) > 1:
            self.out.append(indent + "///@{")
        self.out.extend(with_trailing(code) for code in lines[i:run_end])
        if len(parts) > 1:
            self.out.append(indent + "///@}")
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
            self.out.extend(block)
            return i
        if note:
            self.out.append("")
            i += 1
        if is_class_start(lines, i):
            # A class or enum: the block is its own; its body is read line by line.
            indent = COMMENT.match(block[0]).group(1)
            c = CLASS_DEF.match(lines[i]) or CLASS_DEF.match(lines[i + 1])
            if not self.scopes and c.group(2) != "enum":
                self.out.extend(class_doc(block, c.group(3), indent))
                self.out.extend(class_marks(c.group(3), indent))
            else:
                self.out.extend(doc(block))
            return i
        return self.run(i, block)

    def filter(self):
        lines = self.lines
        text = "\n".join(lines)
        end = leading_block(lines)
        if end:
            self.out = file_docs(lines, end, text)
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
                self.out.append("/// \\cond INTERNAL")
                i = self.copy_body(i)
                self.out.append("/// \\endcond")
            elif CLASS_DEF.match(line):
                # Members before the first label are shown or hidden by
                # Doxygen itself (a class's are private).
                c = CLASS_DEF.match(line)
                self.scopes.append([c.group(1), c.group(2), False])
                self.out.append(line)
                i += 1
            elif not line.lstrip().startswith("namespace") and (
                    line.split("//", 1)[0].count("{") > line.split("//", 1)[0].count("}")):
                i = self.copy_body(i)
            else:
                if not line.lstrip().startswith(("return", "#")):
                    line = with_trailing(line)
                self.out.append(line)
                i += 1
        return "\n".join(self.out)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = f.read().split("\n")
    sys.stdout.write(Filter(lines).filter())


if __name__ == "__main__":
    main()
