#!/usr/bin/python3
"""Times the folder search against the file search of the same folders, and checks what the
folder search finds against a tree with a known answer.

    folders_bench.py [--dir D] [--runs N] [--trees copies,small,million]

Trees (made under D the first time, kept after):
  copies   gen_tree.py's "folders" profile: projects copied whole, renamed, with one file more,
           scattered; its folders.tsv is the answer the folder search must give exactly
  small    gen_tree.py's "small" profile, 100,000 files (the main benchmark's tree)
  million  a million tiny files in 1,000 folders (twinsift-make-many-files), on a tmpfs

Each round runs, warm and in turn: the file search by size and content, and the folder search
of each kind (--folders, --folders=content, --deletable-folders, and both), all with
--no-cache; medians of the rounds, time and peak memory, and each kind's time over the file
search's.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEARCH = os.path.join(TOP, "build", "tools", "twinsift-search")
MAKER = os.path.join(TOP, "build", "bench", "twinsift-make-many-files")
GEN = os.path.join(TOP, "bench", "gen_tree.py")

RUNS = [
    ("files", ["--criteria", "size,content"]),
    ("folders", ["--folders"]),
    ("folders=content", ["--folders=content"]),
    ("deletable", ["--deletable-folders"]),
    ("both", ["--folders", "--deletable-folders"]),
]


def make_tree(name, base):
    out = os.path.join(base, "folders-" + name)
    tree = os.path.join(out, "tree")
    if os.path.isdir(tree):
        return tree
    if name == "million":
        # Tiny files in their thousands of folders: a tmpfs holds them without a disk image.
        out = os.path.join("/dev/shm", "twinsift-million")
        tree = os.path.join(out, "tree")
        if not os.path.isdir(tree):
            os.makedirs(tree)
            subprocess.run([MAKER, tree, "1000000"], check=True)
        return tree
    profile = {"copies": "folders", "small": "small"}[name]
    subprocess.run([sys.executable, GEN, profile, out], check=True)
    return tree


def warm(tree):
    subprocess.run(["find", tree, "-type", "f", "-exec", "cat", "{}", "+"], stdout=subprocess.DEVNULL, check=True)


def timed(args, work):
    with tempfile.NamedTemporaryFile("r") as times:
        proc = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", times.name, SEARCH, "--no-cache", "--json"] + args,
                              cwd=work, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
        wall, rss = times.read().split()[-2:]
    if proc.returncode != 0:
        sys.exit("twinsift-search %s failed (%d)" % (" ".join(args), proc.returncode))
    return float(wall), int(rss) / 1024.0, json.loads(proc.stdout)


def groups_of(document, tree):
    found = set()
    for group in document["groups"]:
        members = sorted(os.path.relpath(m["path"], tree) for m in group["members"])
        kind = {"folders": group.get("match") == "content" and "content" or "layout",
                "deletable-folder": "kept", "files": "files"}[group["kind"]]
        found.add((kind,) + tuple(members))
    return found


def check_answer(tree, name, document):
    answer_file = os.path.join(os.path.dirname(tree), "folders.tsv")
    if not os.path.exists(answer_file):
        return ""
    wanted = {"folders": {"layout"}, "folders=content": {"content"}, "deletable": {"kept"},
              "both": {"layout", "kept"}}[name]
    answer = set()
    with open(answer_file, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if fields[0] in wanted:
                answer.add((fields[0],) + tuple(sorted(fields[1:])))
    found = groups_of(document, tree)
    if found != answer:
        return "WRONG: %d missing, %d extra" % (len(answer - found), len(found - answer))
    return "exact (%d groups)" % len(found)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "twinsift-bench"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--trees", default="copies,small,million")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    work = tempfile.mkdtemp(prefix="twinsift-folders-")
    for name in args.trees.split(","):
        tree = make_tree(name, args.dir)
        warm(tree)
        results = {run: [] for run, _ in RUNS}
        notes = {}
        for _ in range(args.runs):
            for run, flags in RUNS:
                wall, rss, document = timed(flags + [tree], work)
                results[run].append((wall, rss))
                if run != "files":
                    notes[run] = "%d groups" % len(document["groups"])
                    checked = check_answer(tree, run, document)
                    if checked:
                        notes[run] = checked
        base = statistics.median(w for w, _ in results["files"])
        print("\n%s (%s)" % (name, tree))
        print("| search | time | × file search | memory | found |")
        print("|---|---:|---:|---:|---|")
        for run, _ in RUNS:
            wall = statistics.median(w for w, _ in results[run])
            rss = statistics.median(r for _, r in results[run])
            print("| %s | %.2f s | %.2f | %.0f MiB | %s |" % (run, wall, wall / base, rss, notes.get(run, "")))


if __name__ == "__main__":
    main()
