#!/usr/bin/env python3
"""Checks the generated API reference against what the headers teach.

  check_reference.py <html dir> <source dir>

  - Every section of CQORObjTree's public part in obj_tree.h ("// ---- Title
    ----" and the comment lines under it) stands on the class page as a group
    with that title and its introduction, in the header's order.
  - The main page links the guide, the snapshot format and the examples.
  - Every class page gives the one include a host writes, "qortree.h"; the
    pages of the library's building blocks carry their mark.
  - Every link to an anchor of its own page finds that anchor.
  - No page title names a directory of the machine the reference was built on.
Prints what fails and exits 1; exits 0 when all hold.
"""
import glob
import html
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from doxygen_filter import INTERNAL_CLASSES  # noqa: E402

HEADING = re.compile(r"^\s*// -{3,} (.+?) *-*\s*$")
COMMENT = re.compile(r"^\s*//(.*)$")


def text_of(page):
    """A page's visible text, with runs of white space made one space."""
    page = re.sub(r"<script.*?</script>", " ", page, flags=re.S)
    return re.sub(r"\s+", " ", html.unescape(re.sub(r"<[^>]+>", " ", page)))


def public_sections(header):
    """(title, first sentence of the introduction) for each section heading in
    the public part of the tree class (up to its first protected or private
    label)."""
    with open(header, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = next(i for i, l in enumerate(lines) if re.match(r"^class \w+ CQORObjTree\b", l))
    sections = []
    for i in range(start + 1, len(lines)):
        if re.match(r"^\s*(protected|private):", lines[i]):
            break
        m = HEADING.match(lines[i])
        if not m:
            continue
        intro = []
        j = i + 1
        while j < len(lines) and COMMENT.match(lines[j]) and not HEADING.match(lines[j]):
            intro.append(COMMENT.match(lines[j]).group(1).strip())
            j += 1
        # Markdown's code spans are plain text in the page.
        first = re.split(r"(?<=[.:;])\s", " ".join(intro), maxsplit=1)[0].replace("`", "")
        sections.append((m.group(1), first))
    return sections


def main():
    html_dir, source_dir = sys.argv[1], os.path.abspath(sys.argv[2])
    failures = []
    with open(os.path.join(html_dir, "classCQORObjTree.html"), encoding="utf-8") as f:
        tree_page = f.read()
    tree_text = text_of(tree_page)
    # A member group is a heading of its own (SUBGROUPING off), in the order
    # of the header.
    groups = [text_of(g).strip() for g in re.findall(r'<h2 class="groupheader">(.*?)</h2>',
                                                      tree_page, re.S)]
    sections = public_sections(os.path.join(source_dir, "include/qortree/obj_tree.h"))
    if not sections:
        failures.append("obj_tree.h: no section headings found in CQORObjTree's public part")
    found = [title for title, _ in sections if title in groups]
    if found != sorted(found, key=groups.index):
        failures.append("classCQORObjTree.html: the groups stand in another order: %s" % groups)
    for title, first in sections:
        if title not in groups:
            failures.append("classCQORObjTree.html: no group titled %r" % title)
        if first and re.sub(r"\s+", " ", first) not in tree_text:
            failures.append("classCQORObjTree.html: section %r lacks its introduction %r" %
                            (title, first))

    with open(os.path.join(html_dir, "index.html"), encoding="utf-8") as f:
        main_page = f.read()
    for target in ("md_guide.html", "md_format.html", "example_programs.html"):
        if 'href="%s"' % target not in main_page:
            failures.append("index.html: the main page does not link %s" % target)

    for page in sorted(glob.glob(os.path.join(html_dir, "*.html"))):
        name = os.path.basename(page)
        with open(page, encoding="utf-8") as f:
            content = f.read()
        if re.match(r"(class|struct)[A-Z]\w*\.html$", name):
            if not re.search(r"#include &quot;(<a [^>]*>)?qortree\.h(</a>)?&quot;", content):
                failures.append("%s: does not give #include \"qortree.h\"" % name)
        anchors = set(re.findall(r'(?:id|name)="([^"]+)"', content))
        for target in sorted(set(re.findall(r'href="#([^"]+)"', content))):
            if target not in anchors:
                failures.append("%s: link to #%s finds no anchor" % (name, target))
        title = re.search(r"<title>(.*?)</title>", content, re.S)
        if title and (source_dir in title.group(1) or re.search(r"(^|\s)/\w", title.group(1))):
            failures.append("%s: title %r names a directory of this machine" %
                            (name, title.group(1)))

    with open(os.path.join(html_dir, "group__internals.html"), encoding="utf-8") as f:
        listed = text_of(f.read())
    for internal in sorted(INTERNAL_CLASSES):
        with open(os.path.join(html_dir, "class%s.html" % internal), encoding="utf-8") as f:
            page = text_of(f.read())
        if internal not in listed or "Library internal:" not in page:
            failures.append("class%s.html: not marked as a library internal" % internal)
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
