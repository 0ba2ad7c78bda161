#!/usr/bin/python3
"""The window at scale: drives the real window offscreen (twinsift-window-bench) on large
trees and prints its times beside twinsift-search's, as a Markdown table.

    window_bench.py [--dir D] [--runs N] [--only pairs,groups,big,million] [--build B]

Trees (made once under D, kept for later runs):
  pairs   50,000 files of 0-4 KiB, 10,000 of them pairs of copies (10,000 groups)
  groups  100,000 files of 0-4 KiB in which 12,000 groups hold 30,000 copies
  big     two identical files of 20 GiB (sparse), for stopping and closing mid-comparison
  photo   two copies of a 20-megapixel JPEG, for the details pane's preview
  home    the search benchmark's home tree (bench/run_bench.py --profiles home makes it):
          the window's search (its own criteria: type, size, content) beside jdupes's (size, content)
  million the search benchmark's tree of 1,000,000 files (bench/run_bench.py --profiles million
          makes it; --million names it): search, memory, rules and reading, no actions
Deleting and moving act on a fresh copy of the tree in every run. The page cache is warmed
before every timed run. Figures are medians over the runs. --build times the programs of
another build folder (an older version, to compare).
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from run_bench import warm  # each file read once, with one reused buffer

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEARCH = os.path.join(TOP, "build", "tools", "twinsift-search")
WINDOW = os.path.join(TOP, "build", "bench", "twinsift-window-bench")


def make_tree(root, files, groups, copies_total, seed):
    """files in folders of 100; groups contents present 2+ times, copies_total files in them."""
    rng = random.Random(seed)
    os.makedirs(root)
    # Spread the copies over the groups: every group two, the rest one more each at random.
    sizes = [2] * groups
    for _ in range(copies_total - 2 * groups):
        sizes[rng.randrange(groups)] += 1
    contents = []
    for g, n in enumerate(sizes):
        data = rng.randbytes(rng.randrange(16, 4096))
        contents += [data] * n
    while len(contents) < files:
        # Unique files, many of them the size of a copy, so content must be compared.
        contents.append(rng.randbytes(rng.randrange(16, 4096)))
    rng.shuffle(contents)
    base = 1_600_000_000
    for i, data in enumerate(contents):
        folder = os.path.join(root, "d%04d" % (i // 100))
        if i % 100 == 0:
            os.makedirs(folder)
        path = os.path.join(folder, "f%06d.dat" % i)
        with open(path, "wb") as f:
            f.write(data)
        t = base + rng.randrange(10_000_000)
        os.utime(path, (t, t))


def make_big(root):
    os.makedirs(root)
    for name in ("a.img", "b.img"):
        with open(os.path.join(root, name), "wb") as f:
            f.truncate(20 << 30)


def write_cfg(work, tree):
    with open(os.path.join(work, "twinsift.cfg"), "w", encoding="utf-8") as f:
        f.write("[FindPath]\nCount=1\nPath0=%s\n" % tree)
    db = os.path.join(work, "twinsift.db")
    if os.path.exists(db):
        os.remove(db)


def fresh_cache_env(**extra):
    """Each timed process starts with an empty digest cache of its own: both programs do the
    first search of a tree alike, and neither maps what earlier runs left in a shared cache."""
    cache = tempfile.mkdtemp(prefix="twinsift-bench-cache-")
    return cache, dict(os.environ, XDG_CACHE_HOME=cache, **extra)


def run_search(work):
    """Wall seconds and peak MiB of twinsift-search."""
    cache, env = fresh_cache_env()
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as tf:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", tf.name, SEARCH], cwd=work, check=True,
                       stdout=subprocess.DEVNULL, env=env)
        shutil.rmtree(cache, ignore_errors=True)
        secs = time.perf_counter() - start
        return secs, int(tf.read().split()[-1]) / 1024.0


def run_window(work, args):
    cache, env = fresh_cache_env(QT_QPA_PLATFORM="offscreen")
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as tf:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", tf.name, WINDOW] + args, cwd=work, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        wall = time.perf_counter() - start
        shutil.rmtree(cache, ignore_errors=True)
        if proc.returncode != 0:
            sys.exit("window bench failed: %s" % proc.stderr.decode(errors="replace")[-600:])
        figures = {"process_seconds": wall, "peak_mib": int(tf.read().split()[-1]) / 1024.0}
    for line in proc.stdout.decode().splitlines():
        name, value = line.split("\t")
        figures[name] = float(value)
    return figures


def time_search(work, tree, runs):
    """twinsift-search and the window (its search, then the rules and reading), interleaved and
    warm: the median seconds and peak MiB of the one, the median figures of the other."""
    write_cfg(work, tree)
    cli, win = [], []
    for _ in range(runs):
        warm(tree)
        cli.append(run_search(work))
        warm(tree)
        win.append(run_window(work, ["rules"]))
    return statistics.median(c[0] for c in cli), statistics.median(c[1] for c in cli), medians(win)


def search_row(label, w, cli_secs):
    return (label, "search (click to filled tree)", w["search_seconds"], cli_secs,
            "≤ 1.3 × twinsift-search (%.2f s)" % (1.3 * cli_secs))


def medians(runs):
    return {k: statistics.median(r[k] for r in runs) for k in runs[0]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "twinsift-window-bench"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", default="pairs,groups,big,photo")
    parser.add_argument("--build", help="the build folder whose programs are timed")
    parser.add_argument("--million", default=None,
                        help="the million-file tree (default: the newest /tmp/twinsift-bench/million-*)")
    args = parser.parse_args()
    global SEARCH, WINDOW
    if args.build:
        SEARCH = os.path.join(args.build, "tools", "twinsift-search")
        WINDOW = os.path.join(args.build, "bench", "twinsift-window-bench")
    os.makedirs(args.dir, exist_ok=True)
    work = os.path.join(args.dir, "work")
    os.makedirs(work, exist_ok=True)
    trees = {"pairs": (50_000, 10_000, 20_000), "groups": (100_000, 12_000, 30_000)}
    rows = []
    only = args.only.split(",")

    if "million" in only:
        tree = args.million
        if not tree:
            import glob
            found = sorted(glob.glob("/tmp/twinsift-bench/million-*"))
            tree = found[-1] if found else None
        if not tree or not os.path.isdir(tree):
            sys.exit("no million-file tree: make it with bench/run_bench.py --profiles million, or name it with --million")
        cli_secs, cli_mib, w = time_search(work, tree, args.runs)
        label = "1,000,000 files, %d groups" % w["groups"]
        rows.append(search_row(label, w, cli_secs))
        rows.append((label, "memory after the search, MiB", w["resident_mib_after_search"], cli_mib,
                     "≤ 1.3 × twinsift-search's peak (%.0f MiB)" % (1.3 * cli_mib)))
        for key, caption in (("rule_newest_created", "选择最新创建"), ("rule_oldest_written", "选择最旧修改"),
                             ("select_all", "选择全部"), ("select_none", "取消全部"),
                             ("rule_folder_order", "按目录顺序保留"), ("rule_shortest_path", "保留路径最短的文件"),
                             ("rule_invert", "反向选择"), ("click_group", "a click on one group's box")):
            rows.append((label, caption, w[key], None, "≤ 0.5 s"))
        for key, caption in (("sort_by_size", "a click on the size header"),
                             ("filter_three_letters", "typing three letters in the filter (last key to tree)"),
                             ("totals_after_select_all", "选择全部 to the totals updated")):
            rows.append((label, caption, w[key], None, "— (none at this scale)"))

    for name, (files, groups, copies) in trees.items():
        if name not in only:
            continue
        tree = os.path.join(args.dir, name)
        if not os.path.isdir(tree):
            make_tree(tree, files, groups, copies, seed=len(name))
        cli_secs, cli_mib, w = time_search(work, tree, args.runs)
        label = "%s files, %s groups" % (format(files, ","), format(groups, ","))
        rows.append(search_row(label, w, cli_secs))
        rows.append((label, "memory after the search, MiB", w["resident_mib_after_search"], cli_mib,
                     "≤ 1.3 × twinsift-search's peak (%.0f MiB)" % (1.3 * cli_mib) if name == "groups"
                     else "— (the idle window: %.0f MiB)" % w["resident_mib_idle"]))
        limit = "≤ 0.1 s" if name == "pairs" else "≤ 0.2 s"
        for key, caption in (("rule_newest_created", "选择最新创建"), ("rule_oldest_created", "选择最旧创建"),
                             ("rule_newest_written", "选择最新修改"), ("rule_oldest_written", "选择最旧修改"),
                             ("select_all", "选择全部"), ("select_none", "取消全部"),
                             ("rule_folder_order", "按目录顺序保留"), ("rule_shortest_path", "保留路径最短的文件"),
                             ("rule_shortest_name", "保留文件名最短的文件"), ("rule_invert", "反向选择"),
                             ("click_group", "a click on one group's box")):
            rows.append((label, caption, w[key], None, limit))
        for key, caption in (("sort_by_size", "a click on the size header"),
                             ("filter_three_letters", "typing three letters in the filter (last key to tree)"),
                             ("filter_longest_stall", "the window's longest stall while filtering"),
                             ("totals_after_select_all", "选择全部 to the totals updated")):
            rows.append((label, caption, w[key], None, "≤ 0.2 s"))

        for mode in ("delete", "delete-compare", "move"):
            runs = []
            for _ in range(args.runs):
                copy = tree + "-copy"
                shutil.rmtree(copy, ignore_errors=True)
                shutil.copytree(tree, copy, copy_function=shutil.copy2)
                target = os.path.join(args.dir, "moved")
                shutil.rmtree(target, ignore_errors=True)
                os.makedirs(target)
                write_cfg(work, copy)
                warm(copy)
                runs.append(run_window(work, [mode] + ([target] if mode == "move" else [])))
                shutil.rmtree(copy, ignore_errors=True)
                shutil.rmtree(target, ignore_errors=True)
            m = medians(runs)
            caption = {"delete": "直接删除", "delete-compare": "直接删除 with 删除前逐字节核对",
                       "move": "移动到目录"}[mode]
            rows.append((label, "%s of %d ticked files (to the report, tree updated)" % (caption, m["ticked"]),
                         m["action_seconds"], None, "≤ 1 s" if mode == "delete" else "—"))
            rows.append((label, "longest the window did not answer during %s" % caption,
                         m["action_longest_stall_seconds"], None, "answering throughout"))

    if "big" in only:
        big = os.path.join(args.dir, "big")
        if not os.path.isdir(big):
            make_big(big)
        write_cfg(work, big)
        for mode, caption in (("stop", "停止查找 in the middle of two 20 GiB files, to a usable window"),
                              ("close", "closing the window in the middle of two 20 GiB files, until its search and threads have ended")):
            runs = [run_window(work, [mode]) for _ in range(args.runs)]
            m = medians(runs)
            rows.append(("2 files of 20 GiB", caption, m["%s_seconds" % mode], None, "≤ 1 s"))
        if os.path.exists(os.path.join(work, "twinsift.db")):
            rows.append(("2 files of 20 GiB", "twinsift.db written by a stopped search", 1, None, "none"))

    if "home" in only:
        import glob
        found = sorted(glob.glob("/tmp/twinsift-bench/home-*/tree"))
        if not found:
            sys.exit("no home tree: make it with bench/run_bench.py --profiles home")
        tree = found[-1]
        cli_secs, cli_mib, w = time_search(work, tree, args.runs)
        jdupes = []
        for _ in range(args.runs):
            warm(tree)
            start = time.perf_counter()
            subprocess.run(["jdupes", "-r", "-q", tree], stdout=subprocess.DEVNULL, check=False)
            jdupes.append(time.perf_counter() - start)
        label = "home, %d groups" % w["groups"]
        rows.append(search_row(label, w, cli_secs))
        rows.append((label, "search (click to filled tree) against jdupes's %.3f s" % statistics.median(jdupes),
                     w["search_seconds"], None, "—"))
        rows.append((label, "click to every group shown (digests may still run) against jdupes's %.3f s"
                     % statistics.median(jdupes), w["groups_shown_seconds"], None, "≤ 1.0 × jdupes"))

    if "photo" in only:
        photo = os.path.join(args.dir, "photo")
        if not os.path.isdir(photo):
            os.makedirs(photo)
            subprocess.run([WINDOW, "photo", os.path.join(photo, "IMG_0001.jpg")], check=True,
                           env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
            shutil.copy2(os.path.join(photo, "IMG_0001.jpg"), os.path.join(photo, "IMG_0001 (1).jpg"))
        write_cfg(work, photo)
        warm(photo)
        runs = [run_window(work, ["preview"]) for _ in range(args.runs)]
        m = medians(runs)
        label = "2 copies of a 20-megapixel JPEG (%.1f MB)" % (os.path.getsize(os.path.join(photo, "IMG_0001.jpg")) / 1e6)
        rows.append((label, "details pane: the row made current to its picture shown", m["preview_seconds"], None, "≤ 0.2 s"))
        rows.append((label, "longest the window did not answer meanwhile", m["preview_longest_stall_seconds"], None,
                     "answering throughout"))

    print("| tree | step | window (s or MiB) | twinsift-search | target |")
    print("|---|---|---:|---:|---|")
    for tree, step, value, cli, target in rows:
        print("| %s | %s | %.3f | %s | %s |" % (tree, step, value, "" if cli is None else "%.3f" % cli, target))


if __name__ == "__main__":
    main()
