#!/usr/bin/env python3
"""The committed content/ matches what its generators write.

Runs tools/content/make_content.py and tools/make_render_content.py into a temporary folder and
compares the result with the repository's content/ file by file. Fails, naming each file, when
a committed file differs from the generated one, when a generator writes a file that is not
committed, or when content/ holds a file that no generator writes and that is not on the list
of hand-kept files below (a file a generator stopped writing, left behind).

    generated_content_test.py [--repo DIR]
"""

import argparse
import os
import subprocess
import sys
import tempfile

# Files of content/ that no generator writes, kept by hand (see docs/architecture.md).
HAND_KEPT = {
    "build.json",
    "input/bindings.json",
    "scenes/Showcase.json",
    "assets/render/ShowcaseSky.json",
}

GENERATORS = ["tools/content/make_content.py", "tools/make_render_content.py"]


def files_under(root):
    """Relative paths (with /) of every file below root, with their bytes."""
    out = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, "rb") as f:
                out[rel] = f.read()
    return out


def stamps(root):
    """(size, modification time) of every file below root: shows a write into the tree."""
    return {rel: (os.stat(os.path.join(root, rel)).st_size,
                  os.stat(os.path.join(root, rel)).st_mtime_ns) for rel in files_under(root)}


def first_difference(a, b):
    """Line number and both lines at the first difference of two texts (or byte offset)."""
    try:
        la, lb = a.decode("utf-8").splitlines(), b.decode("utf-8").splitlines()
    except UnicodeDecodeError:
        n = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
        return f"binary files differ from byte {n} ({len(a)} bytes committed, {len(b)} generated)"
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else "<end of file>"
        y = lb[i] if i < len(lb) else "<end of file>"
        if x != y:
            return f"line {i + 1}: committed {x.strip()[:80]!r}, generated {y.strip()[:80]!r}"
    return "the files differ only in line endings"


def compare(committed, generated):
    """Every problem found, one text each."""
    problems = []
    for rel in sorted(set(committed) | set(generated)):
        if rel in generated and rel in HAND_KEPT:
            problems.append(f"{rel}: listed as hand-kept but a generator writes it")
        elif rel not in committed:
            problems.append(f"{rel}: a generator writes it but it is not committed")
        elif rel not in generated:
            if rel not in HAND_KEPT:
                problems.append(f"{rel}: no generator writes it any more and it is not hand-kept "
                                "(delete it, or add it to HAND_KEPT)")
        elif committed[rel] != generated[rel]:
            problems.append(f"{rel}: differs from the generated file, "
                            f"{first_difference(committed[rel], generated[rel])}")
    for rel in sorted(HAND_KEPT - set(committed)):
        problems.append(f"{rel}: listed as hand-kept but missing from content/")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repo", default=os.path.join(os.path.dirname(__file__), "..", ".."))
    repo = os.path.abspath(parser.parse_args().repo)
    content = os.path.join(repo, "content")
    before = stamps(content)
    with tempfile.TemporaryDirectory(prefix="lc-content-") as out:
        for script in GENERATORS:
            run = subprocess.run([sys.executable, os.path.join(repo, script), "--content-dir", out],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                print(f"FAIL: {script} exited with {run.returncode}:\n{run.stdout}{run.stderr}")
                return 1
        generated = files_under(out)
    problems = compare(files_under(content), generated)
    if stamps(content) != before:
        problems.append("content/: a generator wrote into the source tree despite --content-dir")
    for p in problems:
        print(f"FAIL: {p}")
    if problems:
        print(f"{len(problems)} problem(s): run the generators (see docs/architecture.md) and "
              "commit the result")
        return 1
    print(f"generated content in sync: {len(generated)} generated and "
          f"{len(HAND_KEPT)} hand-kept files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
