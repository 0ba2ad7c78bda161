#!/usr/bin/python3
"""Times twinsift-search against the established duplicate finders on generated trees.

    run_bench.py [--dir DIR] [--runs N] [--scale S] [--profiles small,large,crowd] [--seed N]
                 [--peers fdupes,jdupes,...|none] [--baseline PATH]

For each profile it generates the tree once (bench/gen_tree.py, kept in DIR for later
runs), then, with the page cache warmed before every timed run, times twinsift-search and
each peer that is installed, N runs each, and prints a table: median wall time, peak memory,
groups and files found, whether they equal the ground truth, and our time and memory as a
ratio to each peer's. Three floors are timed too: walking and stat-ing the tree (find -printf),
MD5 of exactly the duplicate bytes (md5sum), and reading whole every non-empty file that shares
its size with another (what a finder comparing content may have to read), with one reused
buffer. Cold, the small tree is held to 0.6 x the fastest peer and 1.1 x that last floor.

Criteria (--criteria): "equal" (the default) gives twinsift-search what the peers compare,
size and content; "window" the criteria of a new window (size, type and content), which
leave out candidates the peers must read. Empty files are left out when peers are compared,
since each peer treats them its own way; twinsift-search is held to the whole truth (its
empty files one group, or one per type with "window").

The crowd profile runs every program with the open-file limit at 256. Profiles beyond the
default three, generated on demand: "million" (the small tree ten times over), "flat"
(one folder of a million files) and "home" (a person's home with large media: two videos of
200 MiB, music, photos, a copied project); --scale applies to them too.
--cold empties the page cache (root: sync, then /proc/sys/vm/drop_caches) before every timed
run instead of warming it, to time what the disk costs.
--baseline times another build of twinsift-search beside this one (a row of its own,
held to the same truth), to show what a change did to the figures.

twinsift-search runs with --no-cache beside the peers, which keep nothing between runs.
--cache adds, in every round, a first search with an empty digest cache and a second search
of the unchanged tree with what the first left (both warm, or both cold with --cold: the
cache's own file is emptied from the page cache too). The second is held to 0.5 x the first
warm and 0.3 x cold, and both to 1.2 x the memory of a search without the cache.
"""
import argparse
import collections
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)
SEARCH = os.path.join(TOP, "build", "tools", "twinsift-search")

# Peers that compare with a cryptographic hash (jdupes uses a non-cryptographic one).
CRYPTO_PEERS = {"fdupes", "rdfind", "duff", "rmlint"}


def truth_groups(out, criteria):
    """(groups for twinsift under the criteria, groups for peers: content, non-empty), paths relative to tree."""
    by_type = collections.defaultdict(set)
    by_content = collections.defaultdict(set)
    by_size = collections.defaultdict(list)
    dup_bytes_files = []
    with open(os.path.join(out, "truth.tsv"), encoding="utf-8") as f:
        for line in f:
            cid, suffix, size, rel = line.rstrip("\n").split("\t")
            by_type[(cid, suffix) if criteria == "window" else cid].add(rel)
            if int(size) > 0:
                by_content[cid].add(rel)
                by_size[int(size)].append(rel)
    ours = {frozenset(g) for g in by_type.values() if len(g) > 1}
    peers = {frozenset(g) for g in by_content.values() if len(g) > 1}
    for g in peers:
        dup_bytes_files.extend(sorted(g))
    # Every non-empty file that shares its size: what a finder comparing content must read.
    same_size_files = sorted(rel for files in by_size.values() if len(files) > 1 for rel in files)
    return ours, peers, dup_bytes_files, same_size_files


def warm(tree):
    """Reads every file once with one reused buffer (cat maps and unmaps one per file, 80 us)."""
    buf = bytearray(1 << 20)
    stack = [tree]
    while stack:
        with os.scandir(stack.pop()) as it:
            for entry in it:
                if entry.is_dir(follow_symlinks=False):
                    stack.append(entry.path)
                elif entry.is_file(follow_symlinks=False):
                    try:
                        fd = os.open(entry.path, os.O_RDONLY)
                    except OSError:
                        continue
                    try:
                        while os.readv(fd, [buf]) > 0:
                            pass
                    finally:
                        os.close(fd)


def prepare(tree):
    """The page cache for a timed run: warm, or empty with --cold."""
    if not COLD:
        warm(tree)
        return
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


def limit_files(n):
    def apply():
        if n:
            resource.setrlimit(resource.RLIMIT_NOFILE, (n, n))
    return apply


def timed(cmd, cwd, nofile, env=None):
    """Runs cmd under GNU time; returns (wall seconds, peak KiB, stdout).

    GNU time gives the peak memory; the wall time is taken here, to the microsecond, since
    GNU time reports it in steps of 10 ms. Output goes to a file and is read afterwards, so
    that no reader competes for the CPU."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as tf, \
            tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", tf.name] + cmd, cwd=cwd,
                              stdout=out, stderr=err, preexec_fn=limit_files(nofile), env=env)
        secs = time.perf_counter() - start
        if proc.returncode != 0:
            err.seek(0)
            sys.stderr.write("warning: %s exited %d: %s\n" % (cmd[0], proc.returncode, err.read()[-300:]))
        kib = tf.read().split()[-1]
        out.seek(0)
        text = out.read()
    return secs, int(kib), text.decode("utf-8", "surrogateescape")


def blank_separated(text, tree):
    groups, cur = [], []
    for line in text.splitlines() + [""]:
        if line.strip():
            cur.append(line)
        elif cur:
            groups.append(cur)
            cur = []
    return groups


def rel(path, tree):
    return os.path.relpath(path, tree)


def parse_ours(text, tree):
    groups, cur = [], None
    for line in text.splitlines():
        if line.startswith("\t"):
            cur.append(line.split("\t")[1])
        elif "文件大小" in line or "文件MD5" in line:
            cur = []
            groups.append(cur)
    return groups


def parse_duff(text, tree):
    groups = []
    for line in text.splitlines():
        if " files in cluster " in line:
            groups.append([])
        elif line.strip() and groups:
            groups[-1].append(line)
    return groups


def parse_rdfind(path, tree):
    by_id = collections.defaultdict(list)
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.rstrip("\n").split(" ", 7)
            if len(parts) == 8:
                by_id[abs(int(parts[1]))].append(parts[7])
    return list(by_id.values())


def as_set(groups, tree, drop_empty):
    result = set()
    for g in groups:
        paths = [rel(p, tree) for p in g]
        if drop_empty:
            paths = [p for p in paths if os.path.getsize(os.path.join(tree, p)) > 0]
        if len(paths) > 1:
            result.add(frozenset(paths))
    return result


BASELINE = None
CRITERIA = "equal"
COLD = False
OURS = ("twinsift", "baseline", "cache-first", "cache-second")
LABELS = {"twinsift": "twinsift-search", "baseline": "twinsift-search (baseline)",
          "cache-first": "twinsift-search, first search (empty digest cache)",
          "cache-second": "twinsift-search, second search (digest cache)"}


def run_tool(name, tree, work, nofile):
    """Returns (secs, kib, group set) for one run."""
    if name in OURS:
        with open(os.path.join(work, "twinsift.cfg"), "w", encoding="utf-8") as f:
            f.write("[Find]\nFileTypeIsSame=%s\nFileSizeIsSame=true\nFullContentIsSame=true\n"
                    % ("true" if CRITERIA == "window" else "false"))
            f.write("[FindPath]\nCount=1\nPath0=%s\n" % tree)
        # The digest cache of the benchmark's own, never the user's.
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(work, "cache"))
        if name == "cache-first":
            shutil.rmtree(env["XDG_CACHE_HOME"], ignore_errors=True)
        # Builds from before the option ignore their arguments.
        cmd = [BASELINE if name == "baseline" else SEARCH] + (["--no-cache"] if name in ("twinsift", "baseline") else [])
        secs, kib, out = timed(cmd, work, nofile, env)
        return secs, kib, as_set(parse_ours(out, tree), tree, False)
    if name in ("fdupes", "jdupes"):
        secs, kib, out = timed([name, "-r", tree], work, nofile)
        return secs, kib, as_set(blank_separated(out, tree), tree, True)
    if name == "duff":
        secs, kib, out = timed(["duff", "-r", tree], work, nofile)
        return secs, kib, as_set(parse_duff(out, tree), tree, True)
    if name == "rdfind":
        results = os.path.join(work, "results.txt")
        secs, kib, _ = timed(["rdfind", "-dryrun", "true", "-outputname", results, tree], work, nofile)
        return secs, kib, as_set(parse_rdfind(results, tree), tree, True)
    if name == "rmlint":
        out_file = os.path.join(work, "rmlint.fdupes")
        secs, kib, _ = timed(["rmlint", "-T", "df", "-o", "fdupes:" + out_file, tree], work, nofile)
        with open(out_file, encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        return secs, kib, as_set(blank_separated(text, tree), tree, True)
    raise ValueError(name)


# Reads every file of a NUL-separated list whole with one reused buffer (cat maps and unmaps
# one per file, about 80 µs a file here).
READER = """
import sys
buf = bytearray(1 << 20)
for p in open(sys.argv[1], "rb").read().split(b"\\0"):
    if p:
        with open(p, "rb", buffering=0) as f:
            while f.readinto(buf):
                pass
"""


def floors(tree, dup_files, same_files, work, runs):
    walk, md5, same = [], [], []
    listing = os.path.join(work, "dups.list")
    with open(listing, "wb") as f:
        for p in dup_files:
            f.write(p.encode("utf-8", "surrogateescape") + b"\0")
    same_listing = os.path.join(work, "same-size.list")
    with open(same_listing, "wb") as f:
        for p in same_files:
            f.write(p.encode("utf-8", "surrogateescape") + b"\0")
    for _ in range(runs):
        prepare(tree)
        walk.append(timed(["sh", "-c", "find . -printf '%s %A@ %T@ %C@\\n' > /dev/null"], tree, 0)[0])
        prepare(tree)
        md5.append(timed(["sh", "-c", "xargs -0 -s 4000000 md5sum < '%s' > /dev/null" % listing], tree, 0)[0])
        prepare(tree)
        same.append(timed(["/usr/bin/python3", "-c", READER, same_listing], tree, 0)[0])
    return statistics.median(walk), statistics.median(md5), statistics.median(same)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "twinsift-bench"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--seed", type=int, default=20261215)
    parser.add_argument("--profiles", default="small,large,crowd")
    parser.add_argument("--peers", default="fdupes,jdupes,rdfind,duff,rmlint")
    parser.add_argument("--baseline", help="another twinsift-search to time beside this one")
    parser.add_argument("--criteria", choices=["equal", "window"], default="equal")
    parser.add_argument("--cold", action="store_true", help="empty the page cache before every timed run")
    parser.add_argument("--cache", action="store_true", help="also time a first and a second search with the digest cache")
    args = parser.parse_args()

    global BASELINE, CRITERIA, COLD
    COLD = args.cold
    BASELINE = args.baseline and os.path.abspath(args.baseline)
    CRITERIA = args.criteria
    peers_asked = [] if args.peers == "none" else args.peers.split(",")
    tools = (["twinsift"] + (["baseline"] if BASELINE else []) + (["cache-first", "cache-second"] if args.cache else [])
             + [t for t in peers_asked if shutil.which(t)])
    all_ok = True
    for profile in args.profiles.split(","):
        out = os.path.join(args.dir, "%s-%g-%d" % (profile, args.scale, args.seed))
        if not os.path.exists(os.path.join(out, "truth.tsv")):
            shutil.rmtree(out, ignore_errors=True)
            # The million-file tree is the small one ten times over.
            gen_profile, gen_scale = ("small", args.scale * 10) if profile == "million" else (profile, args.scale)
            subprocess.run([sys.executable, os.path.join(HERE, "gen_tree.py"), gen_profile, out,
                            "--scale", str(gen_scale), "--seed", str(args.seed)], check=True)
        tree = os.path.join(out, "tree")
        truth_ours, truth_peers, dup_files, same_files = truth_groups(out, CRITERIA)
        nofile = 256 if profile == "crowd" else 0
        work = tempfile.mkdtemp(prefix="twinsift-bench-")
        # Rounds of one run of each program, so that a slow spell of the machine falls on all alike.
        times = {t: [] for t in tools}
        peaks = {t: [] for t in tools}
        found = {}
        for _ in range(args.runs):
            for tool in tools:
                prepare(tree)
                secs, kib, found[tool] = run_tool(tool, tree, work, nofile)
                times[tool].append(secs)
                peaks[tool].append(kib)
        rows = {}
        for tool in tools:
            truth = truth_ours if tool in OURS else truth_peers
            rows[tool] = (statistics.median(times[tool]), max(peaks[tool]) / 1024.0, found[tool],
                          found[tool] == truth)
        walk, md5, same = floors(tree, dup_files, same_files, work, args.runs)
        shutil.rmtree(work, ignore_errors=True)

        files = sum(1 for _ in open(os.path.join(out, "truth.tsv"), encoding="utf-8"))
        print("\n### %s: %d files, %d groups of identical non-empty files (%d files); runs: %d%s\n"
              % (profile, files, len(truth_peers), len(dup_files), args.runs,
                 ", open-file limit 256" if nofile else ""))
        print("Page cache: %s.\n" % ("emptied before every timed run (cold)" if COLD else "warm"))
        print("twinsift-search compares %s; the row twinsift-search runs without the digest cache (--no-cache).\n" % (
            "size and content, as the peers do" if CRITERIA == "equal" else "size, type and content (a new window's criteria)"))
        print("| program | median s | peak MiB | groups | files | exact | twinsift / it: time | memory |")
        print("|---|---:|---:|---:|---:|---|---:|---:|")
        ours = rows["twinsift"][0]
        ours_mib = rows["twinsift"][1]
        for tool, (secs, mib, found, exact) in rows.items():
            ratio = "" if tool == "twinsift" else "%.2f" % (ours / secs if secs > 0 else float("inf"))
            mem = "" if tool == "twinsift" else "%.2f" % (ours_mib / mib if mib > 0 else float("inf"))
            label = LABELS.get(tool, tool)
            print("| %s | %.3f | %.1f | %d | %d | %s | %s | %s |" % (
                label, secs, mib, len(found),
                sum(len(g) for g in found), "yes" if exact else "NO", ratio, mem))
        print("| floor: find -printf (walk) | %.3f | | | | | %.2f | |" % (walk, ours / walk if walk else 0))
        print("| floor: md5sum of the duplicates | %.3f | | | | | %.2f | |" % (md5, ours / md5 if md5 else 0))
        print("| floor: reading the same-size files (%d) | %.3f | | | | | %.2f | |"
              % (len(same_files), same, ours / same if same else 0))

        # The targets.
        peers = {t: r[0] for t, r in rows.items() if t not in OURS}
        checks = [("results equal the ground truth", rows["twinsift"][3])]
        if BASELINE:
            checks.append(("the baseline's results equal the ground truth", rows["baseline"][3]))
        if args.cache:
            first, second = rows["cache-first"], rows["cache-second"]
            limit = 0.3 if COLD else 0.5
            checks.append(("with the digest cache, both searches' results equal the ground truth", first[3] and second[3]))
            checks.append(("second search at most %g x the first (%.3f / %.3f s = %.2f; %.2f x the search without the cache)"
                           % (limit, second[0], first[0], second[0] / first[0], second[0] / ours),
                           second[0] <= limit * first[0]))
            checks.append(("memory with the cache at most 1.2 x without (first %.2f x, second %.2f x)"
                           % (first[1] / ours_mib, second[1] / ours_mib),
                           max(first[1], second[1]) <= 1.2 * ours_mib))
        mem = {t: r[1] for t, r in rows.items() if t not in OURS}
        fastest = min(peers, key=peers.get) if peers else None
        if profile == "small" and COLD and fastest:
            checks.append(("at most 0.6 x the fastest peer's time (%s, %.3f s)" % (fastest, peers[fastest]),
                           ours <= 0.6 * peers[fastest]))
            checks.append(("at most 1.1 x reading the same-size files alone (%.3f s)" % same, ours <= 1.1 * same))
        elif profile in ("small", "million") and fastest:
            checks.append(("at most 0.5 x the fastest peer's time (%s, %.3f s)" % (fastest, peers[fastest]),
                           ours <= 0.5 * peers[fastest]))
            limit = 2.0 if profile == "small" else 1.5
            checks.append(("at most %g x its memory (%.1f MiB)" % (limit, mem[fastest]), ours_mib <= limit * mem[fastest]))
        elif profile == "flat" and "jdupes" in peers:
            checks.append(("at most 0.8 x jdupes's time (%.3f s)" % peers["jdupes"], ours <= 0.8 * peers["jdupes"]))
            checks.append(("at most 1.5 x its memory (%.1f MiB)" % mem["jdupes"], ours_mib <= 1.5 * mem["jdupes"]))
        elif profile == "large":
            if "jdupes" in peers:
                checks.append(("at most 1.0 x jdupes (%.3f s)" % peers["jdupes"], ours <= peers["jdupes"]))
            for t in sorted(CRYPTO_PEERS & set(peers)):
                checks.append(("ahead of %s" % t, ours < peers[t]))
        elif profile == "crowd" and "jdupes" in peers:
            checks.append(("at most 0.8 x jdupes (%.3f s)" % peers["jdupes"], ours <= 0.8 * peers["jdupes"]))
        print()
        for text, ok in checks:
            print("- %s: %s" % (text, "met" if ok else "NOT MET"))
            all_ok = all_ok and ok
    return 0 if all_ok else 1


if __name__ == "__main__":
    sys.exit(main())
