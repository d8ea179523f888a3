"""Reads the .reg files that `wine reg export` writes and tells what one holds beyond another.

A tree is a dict: key path (below the exported root, without it) -> {value name or "" for the
default: data}. String data is kept as text, any other type as its raw .reg spelling."""
import codecs
import re


def read(path):
    raw = open(path, "rb").read()
    text = raw.decode("utf-16") if raw[:2] in (codecs.BOM_UTF16_LE, codecs.BOM_UTF16_BE) else raw.decode("utf-8")
    lines = text.replace("\r\n", "\n").split("\n")
    tree, key, root, pending = {}, None, None, ""
    for line in lines:
        line = pending + line
        pending = ""
        if line.endswith("\\") and not line.startswith("["):
            pending = line[:-1].strip()
            continue
        if line.startswith("[") and line.endswith("]"):
            full = line[1:-1]
            if root is None:
                root = full
            key = full[len(root) + 1:] if full != root else ""
            tree.setdefault(key, {})
        elif key is not None and (line.startswith('"') or line.startswith("@=")):
            name, data = _split_value(line)
            tree[key][name] = data
    return tree


def _unquote(text):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "0": "\0"}.get(m.group(1), m.group(1)), text)


def _split_value(line):
    if line.startswith("@="):
        name, rest = "", line[2:]
    else:
        end = 1
        while line[end] != '"':
            end += 2 if line[end] == "\\" else 1
        name, rest = _unquote(line[1:end]), line[end + 2:]
    if rest.startswith('"') and rest.endswith('"'):
        return name, _unquote(rest[1:-1])
    return name, "<raw> " + rest


def added(before, after, skip=()):
    """Keys and values of `after` that `before` lacks or holds differently, as a tree."""
    result = {}
    for key, values in after.items():
        if any(key.lower() == s.lower() or key.lower().startswith(s.lower() + "\\") for s in skip):
            continue
        old = before.get(key)
        changed = {n: d for n, d in values.items() if old is None or old.get(n) != d}
        if old is None or changed:
            result[key] = changed
    return result


def flatten(tree):
    """One line per key and per value, sorted, for comparisons and messages."""
    lines = []
    for key, values in tree.items():
        lines.append(key)
        lines.extend("%s|%s=%s" % (key, name, data) for name, data in values.items())
    return sorted(lines, key=str.lower)


if __name__ == "__main__":
    # reg_export.py added <before.reg> <after.reg> [key to skip...]: what after holds beyond before
    import sys
    if len(sys.argv) < 4 or sys.argv[1] != "added":
        sys.exit("usage: reg_export.py added <before.reg> <after.reg> [key to skip...]")
    for line in flatten(added(read(sys.argv[2]), read(sys.argv[3]), sys.argv[4:])):
        print(line)
