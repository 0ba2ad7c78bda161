#!/usr/bin/python3
"""Writes a deterministic tree of files for the benchmark, with its ground truth.

    gen_tree.py PROFILE OUT [--scale S] [--seed N]

PROFILE is one of:
  small   about 100,000 files of 0-64 KiB in a few thousand nested folders: log-normal
          sizes, about a tenth of the contents present 2-4 times, families of same-size
          files that share their first bytes (4 KiB, 16 KiB, half) or all but their last
          bytes, a few hundred empty files, names with spaces and non-ASCII letters
  large   about 200 files of 1-64 MiB, a few dozen duplicate groups, same-size twins that
          differ only in their last bytes
  crowd   about 5,000 files of exactly 4,096 bytes with a few hundred duplicate pairs
  flat    about 1,000,000 files of 0-16 KiB in one folder, a tenth of the contents present
          2-3 times (a camera dump, a mail store)
  home    a person's home, about 3,700 files and 1.8 GB: two videos of 200 MiB (one copied
          to a backup), music of 2-6 MiB and photos of 0.5-2 MiB (a fifth copied from a phone),
          a project of 500 small files copied whole, and documents of up to 256 KiB
  folders about 200 projects of 20-120 files of 1-64 KiB, copied as folders are: whole into
          backup/ (cp -a), renamed and flattened into renamed/, whole with one file more into
          extra/, scattered among files of their own in misc/; the rest not copied. The folder
          search's answer goes to OUT/folders.tsv: "layout", "content" and "kept" lines, each
          with its folders (relative to OUT/tree), a tab between them

The tree goes to OUT/tree; OUT/truth.tsv lists every file as
"content id <TAB> suffix <TAB> size <TAB> path relative to OUT/tree". Copies of one content
always share their suffix, so grouping by size, type and content finds exactly the groups
of identical files (empty files aside, which share content across suffixes).
--scale multiplies the number of files (and folders).
"""
import argparse
import math
import os
import random
import sys

SUFFIXES = ["txt", "jpg", "png", "pdf", "bin", "dat", "docx", "mp3", "csv", "json"]
STEMS = ["report", "photo", "照片", "文档", "données", "résumé", "Ärger", "backup copy", "notes",
         "数据 表", "IMG", "scan", "draft v2", "música", "Übersicht"]


class Tree:
    def __init__(self, out, rng):
        self.root = os.path.join(out, "tree")
        self.rng = rng
        self.folders = [""]
        self.truth = []
        self.count = 0
        os.makedirs(self.root, exist_ok=True)

    def make_folders(self, n, max_depth=7):
        depth = {"": 0}
        for i in range(n):
            parent = self.rng.choice(self.folders)
            if depth[parent] >= max_depth:
                parent = ""
            name = "%s %d" % (self.rng.choice(["dir", "目录", "Ordner", "set"]), i)
            path = os.path.join(parent, name) if parent else name
            depth[path] = depth[parent] + 1
            self.folders.append(path)
            os.makedirs(os.path.join(self.root, path), exist_ok=True)

    def write(self, content_id, suffix, data, folder=None):
        if folder is None:
            folder = self.rng.choice(self.folders)
        self.count += 1
        name = "%s %d.%s" % (self.rng.choice(STEMS), self.count, suffix)
        rel = os.path.join(folder, name) if folder else name
        with open(os.path.join(self.root, rel), "wb") as f:
            f.write(data)
        self.truth.append((content_id, suffix, len(data), rel))

    def save_truth(self, out):
        with open(os.path.join(out, "truth.tsv"), "w", encoding="utf-8") as f:
            for row in self.truth:
                f.write("%s\t%s\t%d\t%s\n" % row)


def copies(rng, share, lo, hi):
    """How many times a content appears: 1, or lo..hi for a share of the contents."""
    return rng.randint(lo, hi) if rng.random() < share else 1


def fill(tree, rng, files, cid, median, sigma, largest, most, folder=None):
    """Files up to the count: log-normal sizes up to largest bytes, a tenth present 2 to most times."""
    while tree.count < files:
        cid += 1
        size = min(largest, max(1, int(rng.lognormvariate(math.log(median), sigma))))
        data = rng.randbytes(size)
        suffix = rng.choice(SUFFIXES)
        for _ in range(copies(rng, 0.1, 2, most)):
            tree.write("c%d" % cid, suffix, data, folder)


def small(tree, rng, scale):
    files = int(100000 * scale)
    tree.make_folders(max(10, int(3000 * scale)))
    cid = 0
    # A few hundred empty files, under a handful of suffixes.
    for i in range(max(4, int(300 * scale))):
        tree.write("empty", ["log", "tmp", "txt"][i % 3], b"")
    # Families of same-size files: a shared prefix, or everything but the last 8 bytes.
    families = int(files * 0.02)
    for _ in range(families):
        size = rng.randint(17000, 40000)
        kind = rng.choice(["4k", "16k", "half", "tail"])
        keep = {"4k": 4096, "16k": 16384, "half": size // 2, "tail": size - 8}[kind]
        base = rng.randbytes(keep)
        suffix = rng.choice(SUFFIXES)
        for _ in range(rng.randint(3, 5)):
            cid += 1
            data = base + rng.randbytes(size - keep)
            for _ in range(copies(rng, 0.3, 2, 3)):
                tree.write("c%d" % cid, suffix, data)
    # Everything else: log-normal sizes up to 64 KiB, a tenth present 2-4 times.
    fill(tree, rng, files, cid, 2500, 1.2, 65536, 4)


def large(tree, rng, scale):
    files = max(6, int(200 * scale))
    tree.make_folders(max(2, int(12 * scale)))
    cid = 0
    mib = 1024 * 1024
    while tree.count < files:
        cid += 1
        size = int(math.exp(rng.uniform(math.log(1 * mib), math.log(64 * mib)))) if scale >= 0.2 else rng.randint(mib, 3 * mib)
        data = rng.randbytes(size)
        suffix = rng.choice(["iso", "mkv", "zip", "bin"])
        r = rng.random()
        if r < 0.15:  # a duplicate group
            for _ in range(rng.randint(2, 3)):
                tree.write("c%d" % cid, suffix, data)
        elif r < 0.25:  # same-size twins that differ only in their last bytes
            tree.write("c%d" % cid, suffix, data)
            cid += 1
            tree.write("c%d" % cid, suffix, data[:-8] + rng.randbytes(8))
        else:
            tree.write("c%d" % cid, suffix, data)


def crowd(tree, rng, scale):
    files = int(5000 * scale)
    pairs = int(300 * scale)
    tree.make_folders(max(2, int(50 * scale)))
    header = rng.randbytes(2048)
    cid = 0
    for i in range(files - pairs):
        cid += 1
        # Half the files share their first 2 KiB, as files of one format often do.
        data = (header + rng.randbytes(2048)) if i % 2 else rng.randbytes(4096)
        tree.write("c%d" % cid, "dat", data)
        if i < pairs:
            tree.write("c%d" % cid, "dat", data)


def flat(tree, rng, scale):
    fill(tree, rng, int(1000000 * scale), 0, 1500, 1.0, 16384, 3, folder="")


def home(tree, rng, scale):
    mib = 1024 * 1024

    def folder(path):
        os.makedirs(os.path.join(tree.root, path), exist_ok=True)
        return path

    cid = 0
    for i in range(2):
        cid += 1
        data = rng.randbytes(200 * mib)
        tree.write("c%d" % cid, "mp4", data, folder("Videos"))
        if i == 1:
            tree.write("c%d" % cid, "mp4", data, folder("Backup/Videos"))
    for kind, count, lo, hi, suffix in (("Music", 150, 2 * mib, 6 * mib, "mp3"),
                                        ("Pictures", 250, mib // 2, 2 * mib, "jpg")):
        for i in range(max(2, int(count * scale))):
            cid += 1
            data = rng.randbytes(rng.randint(lo, hi))
            tree.write("c%d" % cid, suffix, data, folder("%s/set %d" % (kind, i // 20)))
            if rng.random() < 0.2:
                tree.write("c%d" % cid, suffix, data, folder("Phone/%s" % kind))
    for i in range(max(2, int(500 * scale))):
        cid += 1
        data = rng.randbytes(rng.randint(200, 40000))
        sub = "src/part %d" % (i // 50)
        tree.write("c%d" % cid, "cpp", data, folder("Projects/app/" + sub))
        tree.write("c%d" % cid, "cpp", data, folder("Backup/app copy/" + sub))
    documents = tree.count + int(2200 * scale)
    while tree.count < documents:
        cid += 1
        data = rng.randbytes(min(256 * 1024, max(1, int(rng.lognormvariate(math.log(8000), 1.3)))))
        suffix = rng.choice(["pdf", "docx", "txt", "odt", "xlsx"])
        for _ in range(copies(rng, 0.08, 2, 3)):
            tree.write("c%d" % cid, suffix, data, folder("Documents/%s" % rng.choice(["work", "home", "old", "tax"])))


def folders(tree, rng, scale):
    answer = []

    def put(rel, data):
        path = os.path.join(tree.root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        tree.count += 1

    kinds = ["backup", "renamed", "extra", "misc", "alone"]
    for p in range(max(5, int(200 * scale))):
        kind = kinds[p % len(kinds)]
        # A project of nested folders, except where its copy is flat (extra, misc).
        nested = kind in ("backup", "renamed", "alone")
        files = []
        for i in range(rng.randint(20, 120)):
            sub = "src/part %d" % rng.randint(0, 3) if nested and rng.random() < 0.7 else ""
            files.append((os.path.join(sub, "file %d.dat" % i), rng.randbytes(rng.randint(1024, 65536))))
        project = "projects/p%03d" % p
        for rel, data in files:
            put(os.path.join(project, rel), data)
        if kind == "backup":
            for rel, data in files:
                put(os.path.join("backup", "p%03d" % p, rel), data)
            answer.append(("layout", project, "backup/p%03d" % p))
            answer.append(("content", project, "backup/p%03d" % p))
            answer.append(("kept", project))
        elif kind == "renamed":
            for i, (rel, data) in enumerate(files):
                put(os.path.join("renamed", "p%03d moved" % p, "renamed %d.bin" % i), data)
            answer.append(("content", project, "renamed/p%03d moved" % p))
            answer.append(("kept", project))
        elif kind == "extra":
            for rel, data in files:
                put(os.path.join("extra", "p%03d" % p, rel), data)
            put(os.path.join("extra", "p%03d" % p, "one more.dat"), rng.randbytes(4096))
            answer.append(("kept", project))
        elif kind == "misc":
            for i, (rel, data) in enumerate(files):
                bucket = "misc/bucket %d" % rng.randint(0, 9)
                put(os.path.join(bucket, "p%03d %d.dat" % (p, i)), data)
            answer.append(("kept", project))
    for b in range(10):
        put("misc/bucket %d/own.dat" % b, rng.randbytes(2048))
    # backup/ and renamed/ hold copies alone: each goes whole, its folders in it unlisted.
    answer.append(("kept", "backup"))
    answer.append(("kept", "renamed"))
    with open(os.path.join(os.path.dirname(tree.root), "folders.tsv"), "w", encoding="utf-8") as f:
        for row in answer:
            f.write("\t".join(row) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("profile", choices=["small", "large", "crowd", "flat", "home", "folders"])
    parser.add_argument("out")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--seed", type=int, default=20261215)
    args = parser.parse_args()
    if os.path.exists(os.path.join(args.out, "tree")):
        sys.exit("gen_tree: %s/tree exists already" % args.out)
    rng = random.Random("%s-%d" % (args.profile, args.seed))
    tree = Tree(args.out, rng)
    {"small": small, "large": large, "crowd": crowd, "flat": flat, "home": home,
     "folders": folders}[args.profile](tree, rng, args.scale)
    if args.profile != "folders":
        tree.save_truth(args.out)
    print("%s: %d files in %s" % (args.profile, tree.count, tree.root))


if __name__ == "__main__":
    main()
