#!/usr/bin/env python3
"""Doxygen input filter: reads the public headers' plain // comments as
documentation, so that the headers keep reading as they do.

  - The comment block that opens a header documents the file; when its first
    line names a class the header declares ("CName: ..."), it documents that
    class as well.
  - A // block directly above a declaration (no blank line between) documents
    it. When several declarations follow one block, they share it (a member
    group; the Doxyfile distributes the group's text to each member).
  - A trailing // comment on a declaration inside a class or enum documents
    that member.
Blocks followed by a blank line (section headings, notes on a group) stay
plain comments. Usage: doxygen_filter.py <header>; writes to stdout.
"""
import re
import sys

COMMENT = re.compile(r"^(\s*)//(?!/)(.*)$")
TRAILING = re.compile(r"^(\s*[^/\s].*?[;,])(\s+)//(?!/)\s?(.*)$")
NOT_DECL = re.compile(r"^\s*(#(?!define)|public:|private:|protected:|}|$)")


def leading_block(lines):
    end = 0
    while end < len(lines) and COMMENT.match(lines[end]):
        end += 1
    return end


def file_docs(lines, end, text):
    out = ["/// \\file"]
    body = [COMMENT.match(l).group(2) for l in lines[:end]]
    named = re.match(r"^ (\w+)(<\w+>)?: ", body[0]) if body else None
    name = named.group(1) if named else None
    exported = re.findall(r"^(?:class|struct) \w+_EXPORT (\w+)\b[^;]*$", text, re.M)
    if not name and len(exported) == 1:
        name = exported[0]  # the one class the header is about
    if name and re.search(r"^(class|struct) (\w+_EXPORT )?%s\b[^;]*$" % name, text, re.M):
        out.append("///" + body[0])
        out.append("")
        out.append("/// \\class %s" % name)
    out.extend("///" + b for b in body)
    return out


def statements(run):
    """Counts the declarations in a run of code lines (brace depth 0 ends)."""
    depth, count = 0, 0
    for line in run:
        code = line.split("//", 1)[0]
        depth += code.count("{") - code.count("}")
        if depth == 0 and (code.rstrip().endswith((";", "}", ",")) or
                           code.lstrip().startswith("#define")):
            count += 1
    return count


def main():
    path = sys.argv[1]
    with open(path, encoding="utf-8") as f:
        text = f.read()
    lines = text.split("\n")
    end = leading_block(lines)
    out = file_docs(lines, end, text) if end else []
    i = end
    while i < len(lines):
        line = lines[i]
        m = COMMENT.match(line)
        if not m:
            t = TRAILING.match(line)
            if t and not line.lstrip().startswith(("return", "#")):
                line = "%s%s///< %s" % t.groups()
            out.append(line)
            i += 1
            continue
        start = i
        while i < len(lines) and COMMENT.match(lines[i]):
            i += 1
        block = lines[start:i]
        if (i + 1 < len(lines) and lines[i].strip() == "" and
                not NOT_DECL.match(lines[i + 1]) and not COMMENT.match(lines[i + 1])):
            # A note over the declarations after a blank line, which have no
            # comment of their own: it documents them.
            out.append("")
            i += 1
        elif i >= len(lines) or NOT_DECL.match(lines[i]):
            out.extend(block)
            continue
        run_end, depth = i, 0
        if re.match(r"^\s*(class|struct|enum|union)\b[^;]*$", lines[i]):
            # A class or enum: the block is its own; its body is read line by line.
            out.extend(COMMENT.sub(r"\1///\2", b) for b in block)
            continue
        while run_end < len(lines) and (depth > 0 or (not NOT_DECL.match(lines[run_end]) and
                                                      not COMMENT.match(lines[run_end]))):
            code = lines[run_end].split("//", 1)[0]
            depth += code.count("{") - code.count("}")
            run_end += 1
        indent = COMMENT.match(block[0]).group(1)
        out.extend(COMMENT.sub(r"\1///\2", b) for b in block)
        grouped = statements(lines[i:run_end]) > 1
        if grouped:
            out.append(indent + "///@{")
        for code in lines[i:run_end]:
            t = TRAILING.match(code)
            out.append("%s%s///< %s" % t.groups() if t else code)
        if grouped:
            out.append(indent + "///@}")
        i = run_end
    sys.stdout.write("\n".join(out))


if __name__ == "__main__":
    main()
