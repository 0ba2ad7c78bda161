#!/usr/bin/python3
"""Ten million files: a loop-mounted ext4 image with inline_data (each tiny file lives in its
inode, so ten million fit in a few GB), filled by twinsift-make-many-files (N/10 pairs of
copies, every other file unique, 12-60 bytes), then twinsift-search (size and content, no
digest cache) and jdupes timed on it, each checked to find exactly the pairs.

    many_bench.py [--files N] [--runs R] [--dir D]

Run as root (mount). The image and its tree are kept under D for later runs.
"""
import argparse
import os
import statistics
import subprocess
import sys

from run_bench import TOP, as_set, blank_separated, parse_ours, timed

MAKER = os.path.join(TOP, "build", "bench", "twinsift-make-many-files")
SEARCH = os.path.join(TOP, "build", "tools", "twinsift-search")


def prepare(root, files):
    image = os.path.join(root, "ext4.img")
    point = os.path.join(root, "mnt")
    tree = os.path.join(point, "tree")
    os.makedirs(point, exist_ok=True)
    if not os.path.ismount(point):
        if not os.path.exists(image):
            # An inode of 256 bytes keeps up to about 60 bytes of data inside it.
            size_gib = max(1, files * 512 // (1 << 30) + 1)
            subprocess.run(["truncate", "-s", "%dG" % size_gib, image], check=True)
            subprocess.run(["mkfs.ext4", "-q", "-F", "-O", "inline_data", "-I", "256", "-N",
                            str(files + files // 50 + 10000), image], check=True)
        subprocess.run(["mount", "-o", "loop,noatime", image, point], check=True)
    done = os.path.join(point, "made-%d" % files)
    if not os.path.exists(done):
        subprocess.run(["rm", "-rf", tree], check=True)
        os.makedirs(tree)
        subprocess.run([MAKER, tree, str(files)], check=True)
        open(done, "w").close()
    return tree


def warm(tree):
    """Every inode read (a tiny file's data is in its inode)."""
    subprocess.run(["find", tree, "-printf", ""], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--files", type=int, default=10_000_000)
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--dir", default="/tmp/twinsift-many")
    args = parser.parse_args()
    tree = prepare(args.dir, args.files)
    work = os.path.join(args.dir, "work")
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "twinsift.cfg"), "w", encoding="utf-8") as f:
        f.write("[Find]\nFileTypeIsSame=false\nFileSizeIsSame=true\nFullContentIsSame=true\n")
        f.write("[FindPath]\nCount=1\nPath0=%s\n" % tree)
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(work, "cache"))
    pairs = args.files // 10
    rows = {"twinsift-search": [], "jdupes": []}
    for _ in range(args.runs):
        warm(tree)
        secs, kib, out = timed([SEARCH, "--no-cache"], work, 0, env)
        groups = as_set(parse_ours(out, tree), tree, False)
        rows["twinsift-search"].append((secs, kib, len(groups) == pairs and all(len(g) == 2 for g in groups)))
        del out, groups
        warm(tree)
        secs, kib, out = timed(["jdupes", "-r", tree], work, 0)
        groups = as_set(blank_separated(out, tree), tree, False)
        rows["jdupes"].append((secs, kib, len(groups) == pairs and all(len(g) == 2 for g in groups)))
        del out, groups
    print("%d files, %d pairs; runs: %d" % (args.files, pairs, args.runs))
    print("| program | median s | peak MiB | exactly the pairs |")
    print("|---|---:|---:|---|")
    medians = {}
    for name, runs in rows.items():
        medians[name] = (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs) / 1024.0)
        print("| %s | %.1f | %.0f | %s |" % (name, medians[name][0], medians[name][1],
                                            "yes" if all(r[2] for r in runs) else "NO"))
    ours, theirs = medians["twinsift-search"], medians["jdupes"]
    print("\ntwinsift-search / jdupes: time %.2f (target at most 0.5), memory %.2f (target at most 1.0)"
          % (ours[0] / theirs[0], ours[1] / theirs[1]))


if __name__ == "__main__":
    sys.exit(main())
