#!/usr/bin/env bash
# Checks that every program a CI script runs gets installed: reads .ci/run,
# scripts/*.sh and the CMake files' find_program calls, picks out the programs
# they run, and fails when one is missing from scripts/tools.txt (the table of
# program -> Debian package), or when its package is neither on every Debian
# system nor installed by scripts/deps.sh for the script that runs it (always,
# or through the packages the script names on its own deps.sh line). The
# build's programs (find_program) must be installed by some script.
#
# The reading is a shell scanner, not a shell: it takes the first word of every
# simple command (after |, &&, ;, $( and the like, past assignments and
# redirections), leaves out builtins, functions the script defines and
# programs run by path, and skips here-documents.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

python3 - "$(bash scripts/deps.sh --list)" <<'EOF'
import glob, re, shlex, sys

base = set(sys.argv[1].split())
table, system = {}, set()
for line in open("scripts/tools.txt"):
    words = line.split("#", 1)[0].split() if not line.startswith("#") else []
    if not words:
        continue
    table[words[0]] = words[1]
    if words[2:] == ["system"]:
        system.add(words[1])

BUILTINS = set("""
  . : [ [[ ]] ]] alias bg break builtin cd command continue declare echo eval exec exit export
  false fg getopts hash jobs kill let local mapfile printf pushd popd pwd read readarray readonly
  return set shift shopt source test time trap true type typeset ulimit umask unalias unset wait
""".split())
KEYWORDS = {"if", "then", "elif", "else", "fi", "while", "until", "do", "done", "for", "in",
            "case", "esac", "function", "select", "{", "}", "!", "time"}
# After these tokens a new simple command starts.
STARTS = {"|", "||", "&&", ";", ";;", "&", "(", ")", "$(", "<(", "\n", "then", "do", "else",
          "elif", "if", "while", "until", "!", "{", "}", "exec", "command", "time"}
REDIRECTS = {">", ">>", "<", "<<<", ">&", "&>", "<&", ">|", "&>>"}
OPERATORS = re.compile(r"\|\||&&|;;|>>|>&|&>|<<<|<<|<\(|\(\)|[;&|()<>]")
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=")


def strip_heredocs(text):
    """The script without the bodies of its here-documents."""
    out, end = [], None
    for line in text.split("\n"):
        if end is not None:
            if line.strip() == end:
                end = None
            continue
        out.append(line)
        found = re.search(r"<<-?\s*['\"]?([A-Za-z_]+)['\"]?", line)
        if found and "<<<" not in line:
            end = found.group(1)
    return "\n".join(out)


def substitutions(token):
    """The texts of the $( ... ) inside a quoted word."""
    found, i = [], token.find("$(")
    while i >= 0:
        depth, j = 1, i + 2
        while j < len(token) and depth:
            depth += {"(": 1, ")": -1}.get(token[j], 0)
            j += 1
        inner = token[i + 2:j - 1]
        # $(( ... )) is arithmetic: only the substitutions inside it run.
        found += substitutions(inner[1:]) if inner.startswith("(") else [inner]
        i = token.find("$(", j)
    return found


def without_arithmetic(text):
    """The text with each $(( ... )) replaced by the substitutions inside it."""
    i = text.find("$((")
    while i >= 0:
        depth, j = 1, i + 2
        while j < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[j], 0)
            j += 1
        inner = " ".join(f"$({part})" for part in substitutions(text[i + 3:j - 2]))
        text = text[:i] + inner + text[j:]
        i = text.find("$((", i + len(inner))
    return text


def without_comments(text):
    """The text without its comments: a # that begins a word outside quotes."""
    out, quote, i = [], None, 0
    while i < len(text):
        c = text[i]
        if quote:
            if c == "\\" and quote == '"':
                out.append(text[i:i + 2])
                i += 2
                continue
            quote = None if c == quote else quote
        elif c in "'\"":
            quote = c
        elif c == "\\":
            out.append(text[i:i + 2])
            i += 2
            continue
        elif c == "#" and (i == 0 or text[i - 1] in " \t\n;|&("):
            while i < len(text) and text[i] != "\n":
                i += 1
            continue
        out.append(c)
        i += 1
    return "".join(out)


def commands(text):
    """The program names in command position in a piece of shell."""
    text = without_arithmetic(without_comments(text))
    lexer = shlex.shlex(text.replace("\\\n", " "), posix=True, punctuation_chars=";&|()<>")
    lexer.whitespace = " \t"
    lexer.commenters = ""
    lexer.wordchars += "$-+./=:,%@[]{}*?!~^"
    found, position, skip_next, in_for, tokens = [], True, False, False, []
    try:
        tokens = list(lexer)
    except ValueError:  # an unbalanced quote in a line the scanner misreads
        tokens = []
    # The lexer runs operators together (");" or "|("): one token each.
    tokens = [piece for token in tokens
              for piece in (OPERATORS.findall(token) if set(token) <= set(";&|()<>") else [token])]
    in_array = False
    for k, token in enumerate(tokens):
        for inner in substitutions(token):
            found += commands(inner)
        if skip_next and token not in ("<(", "$("):
            skip_next = False
            continue
        skip_next = False
        if in_array:  # the words of name=( ... )
            in_array = token != ")"
            continue
        next_token = tokens[k + 1] if k + 1 < len(tokens) else ""
        if token.endswith("=") and ASSIGNMENT.match(token) and next_token == "(":
            in_array, skip_next = True, True
            continue
        if token in ("()", "((", "))"):
            continue  # a function's definition, arithmetic
        if token in REDIRECTS or token.startswith("<<"):
            skip_next = True
            continue
        if token in STARTS or token == "$" and k + 1 < len(tokens) and tokens[k + 1] == "(":
            position, in_for = True, in_for and token not in ("\n", ";", "do")
            continue
        if token == "for" or token == "case":
            in_for, position = True, False
            continue
        if in_for or not position:
            continue
        if ASSIGNMENT.match(token) or token.isdigit() and next_token in REDIRECTS:
            continue  # an assignment before the command, or a redirected descriptor
        position = False
        if next_token == ")" or token in KEYWORDS or token in BUILTINS:
            continue  # a case pattern, a keyword or a builtin
        if token.startswith(("$", "-", "*")) or "/" in token and not token.startswith("/usr/"):
            continue  # run through a variable or a path of the project's own
        found.append(token)
    return found


failures = []
scripts = [".ci/run"] + sorted(glob.glob("scripts/*.sh"))
installed_anywhere = set(base)
for script in scripts:
    text = open(script).read()
    body = strip_heredocs(text)
    functions = set(re.findall(r"^\s*([A-Za-z_][A-Za-z0-9_]*)\s*\(\)", body, re.M))
    own, only = set(), False
    for line in re.findall(r"^\s*bash scripts/deps\.sh([^\n#|&;]*)", body, re.M):
        words = line.split()
        # --only: just the named packages, without the base list.
        only = only or "--only" in words
        own.update(word for word in words if not word.startswith("--"))
    installed_anywhere |= own
    uses_deps = re.search(r"^\s*bash scripts/deps\.sh", body, re.M) or script == "scripts/deps.sh"
    for program in sorted(set(commands(body)) - functions):
        package = table.get(program)
        if package is None:
            failures.append(f"{script}: runs {program}, which scripts/tools.txt does not list")
        elif package in system:
            continue
        elif not uses_deps:
            failures.append(f"{script}: runs {program} ({package}) but never runs scripts/deps.sh")
        elif (only or package not in base) and package not in own:
            failures.append(f"{script}: runs {program}, but scripts/deps.sh installs {package} "
                            f"only when named: add it to the script's deps.sh line")

# The build's own programs: found by find_program, installed by some script.
for cmake_file in sorted(glob.glob("cmake/*.cmake") + glob.glob("CMakeLists.txt")):
    for names in re.findall(r"find_program\(\s*\w+\s+(?:NAMES\s+)?([^)\n]*)", open(cmake_file).read()):
        program = names.split()[0]
        package = table.get(program)
        if package is None:
            failures.append(f"{cmake_file}: finds {program}, which scripts/tools.txt does not list")
        elif package not in system and package not in installed_anywhere:
            failures.append(f"{cmake_file}: finds {program}, but no script installs {package}")

if failures:
    print("programs that a fresh machine would not have:", *failures, sep="\n  ", file=sys.stderr)
    sys.exit(1)
print(f"every program of {len(scripts)} scripts and the build is installed "
      f"({len(table)} programs in scripts/tools.txt)")
EOF
