#!/usr/bin/python3
"""Measures the picture search: what it finds and what it wrongly groups, and how fast it is.

    pictures_bench.py [--dir D] [--bases N] [--speed N] [--skip-quality] [--skip-speed]
                      [--crowd N] [--peer]

The set (made under D the first time): base pictures from Debian's wallpaper packages (one
picture of each wallpaper, at most 1,600 pixels a side, and the halves of the largest as
distinct pictures of like scenes), each with its variants: resized to 50 % and 25 %, saved
again as JPEG at quality 50, as PNG and as WebP, cropped by 5 %, brightened by 10 %, stamped
with a small text in a corner, a quarter turn and a mirror image. truth.tsv gives each file's
base. For each level, with and without --rotations: recall per kind of variant (found in the
group of its base) and the pairs grouped that should not be (precision over all pairs grouped).

Speed: N pictures of 12 megapixels as JPEG and as PNG, on two cores (taskset): pictures read
a second by the whole search, against two processes of djpeg -scale 1/8 decoding the same
JPEGs; a second search with the cache; memory beside a file search of the same folder.

--peer: the set (and with --crowd the crowd) through the packaged desktop peer's picture mode
(bench/desktop_peer.py), scored the same way and timed beside this search, two cores each.
"""
import argparse
import collections
import itertools
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageDraw, ImageEnhance

import desktop_peer

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEARCH = os.path.join(TOP, "build", "tools", "twinsift-search")
SOURCES = ["/usr/share/backgrounds", "/usr/share/wallpapers", "/usr/share/images/desktop-base"]
KINDS = ["base", "resize50", "resize25", "jpeg50", "png", "webp", "crop5", "bright10", "stamp", "turn", "mirror"]
TURNED = {"turn", "mirror"}
LEVELS = ["almost", "very", "similar", "somewhat"]


def sources():
    """One picture of each wallpaper: the largest file of each folder of sizes."""
    best = {}
    for top in SOURCES:
        for folder, _, files in os.walk(top):
            for name in files:
                if not name.lower().endswith((".jpg", ".jpeg", ".png", ".webp")) or "screenshot" in name.lower():
                    continue
                path = os.path.realpath(os.path.join(folder, name))
                # A wallpaper's sizes lie in one folder (contents/images); elsewhere each file is one.
                key = folder if "contents" in folder else path
                if key not in best or os.path.getsize(path) > os.path.getsize(best[key]):
                    best[key] = path
    return sorted(set(best.values()))


def fit(image, side):
    scale = side / max(image.size)
    return image if scale >= 1 else image.resize((int(image.width * scale), int(image.height * scale)), Image.LANCZOS)


def thumbnail(image):
    """32 x 32 grey values, centred and scaled (None for a picture of one colour): for telling
    the same picture apart from another."""
    values = list(image.convert("L").resize((32, 32), Image.BILINEAR).getdata())
    mean = sum(values) / len(values)
    centred = [v - mean for v in values]
    norm = sum(c * c for c in centred) ** 0.5
    return None if norm < 1e-6 * len(values) + 40 else [c / norm for c in centred]


def turned(thumb):
    """The thumbnail mirrored left to right, top to bottom, and both."""
    rows = [thumb[i * 32:(i + 1) * 32] for i in range(32)]
    across = [v for row in rows for v in reversed(row)]
    down = [v for row in reversed(rows) for v in row]
    both = [v for row in reversed(rows) for v in reversed(row)]
    return [thumb, across, down, both]


def distinct(bases):
    """The packages ship some pictures several times (a wallpaper in many sizes, light and dark),
    some of one colour, some whose halves mirror each other: one of each, none blank. Two are one
    when their thumbnails, or one's mirror images, correlate above 0.95: a test that knows nothing
    of the search's fingerprint."""
    kept = []
    thumbs = []
    for image in bases:
        thumb = thumbnail(image)
        if thumb is None:
            continue
        if all(sum(a * b for a, b in zip(variant, other)) < 0.95 for variant in turned(thumb) for other in thumbs):
            kept.append(image)
            thumbs.append(thumb)
    return kept


def make_set(out, limit):
    tree = os.path.join(out, "tree")
    if os.path.isdir(tree):
        return tree
    os.makedirs(tree)
    bases = []
    for path in sources():
        try:
            image = Image.open(path).convert("RGB")
        except OSError:
            continue
        if min(image.size) < 600:
            continue
        bases.append(fit(image, 1600))
        if min(image.size) >= 2400:
            # Two halves of one wallpaper: distinct pictures of a like scene.
            w, h = image.size
            bases.append(fit(image.crop((0, 0, w // 2, h)), 1600))
            bases.append(fit(image.crop((w // 2, 0, w, h)), 1600))
    bases = distinct(bases)[:limit]
    with open(os.path.join(out, "truth.tsv"), "w") as truth:
        for b, image in enumerate(bases):
            folder = os.path.join(tree, "b%03d" % b)
            os.makedirs(folder)
            w, h = image.size
            stamped = image.copy()
            ImageDraw.Draw(stamped).text((w * 0.82, h * 0.92), "© 2026 twinsift", fill=(255, 255, 255))
            variants = {
                "base": (image, "jpg", {"quality": 92}),
                "resize50": (image.resize((w // 2, h // 2), Image.LANCZOS), "jpg", {"quality": 90}),
                "resize25": (image.resize((w // 4, h // 4), Image.LANCZOS), "jpg", {"quality": 90}),
                "jpeg50": (image, "jpg", {"quality": 50}),
                "png": (image, "png", {}),
                "webp": (image, "webp", {"quality": 80}),
                "crop5": (image.crop((int(w * 0.025), int(h * 0.025), int(w * 0.975), int(h * 0.975))), "jpg", {"quality": 90}),
                "bright10": (ImageEnhance.Brightness(image).enhance(1.1), "jpg", {"quality": 90}),
                "stamp": (stamped, "jpg", {"quality": 90}),
                "turn": (image.transpose(Image.ROTATE_90), "jpg", {"quality": 90}),
                "mirror": (image.transpose(Image.FLIP_LEFT_RIGHT), "jpg", {"quality": 90}),
            }
            for kind, (picture, suffix, options) in variants.items():
                name = "%s.%s" % (kind, suffix)
                picture.save(os.path.join(folder, name), **options)
                truth.write("%d\t%s\tb%03d/%s\n" % (b, kind, b, name))
    return tree


def run(args, env=None):
    start = time.monotonic()
    with tempfile.NamedTemporaryFile("r") as times:
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", times.name] + args, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=env, check=True)
        rss = int(times.read().split()[-1]) / 1024.0
    return time.monotonic() - start, rss, proc.stdout


def read_truth(tree, out):
    truth = {}
    with open(os.path.join(out, "truth.tsv")) as f:
        for line in f:
            base, kind, rel = line.rstrip("\n").split("\t")
            truth[os.path.join(tree, rel)] = (base, kind)
    return truth


def score(groups, truth):
    """Recall per kind of variant (found in the group of its base), pairs grouped, and those wrong."""
    group_of = {}
    pairs = wrong = 0
    for g, paths in enumerate(groups):
        for path in paths:
            group_of[path] = g
        for a, b in itertools.combinations(paths, 2):
            pairs += 1
            wrong += truth[a][0] != truth[b][0]
    found = collections.Counter()
    total = collections.Counter()
    base_path = {base: path for path, (base, kind) in truth.items() if kind == "base"}
    for path, (base, kind) in truth.items():
        if kind == "base":
            continue
        total[kind] += 1
        g = group_of.get(path)
        found[kind] += g is not None and group_of.get(base_path[base]) == g
    cells = ["%.2f" % (found[k] / total[k]) for k in KINDS[1:]]
    precision = 1.0 if pairs == 0 else (pairs - wrong) / pairs
    return " | ".join(cells), pairs, wrong, precision


def quality(tree, out):
    truth = read_truth(tree, out)
    print("\n| level | turns | " + " | ".join(k for k in KINDS[1:]) + " | pairs grouped | wrongly | precision |")
    print("|---|---|" + "---:|" * (len(KINDS) - 1) + "---:|---:|---:|")
    for level, turns in itertools.product(LEVELS, [False, True]):
        args = [SEARCH, "--no-cache", "--json", "--similar-images=" + level] + (["--rotations"] if turns else []) + [tree]
        document = json.loads(run(args)[2])
        groups = [[m["path"] for m in group["members"]] for group in document["groups"]]
        print("| %s | %s | %s | %d | %d | %.4f |" % ((level, "on" if turns else "off") + score(groups, truth)))


# The peer's settings tried: its defaults (pictures of one size only), then pictures of different
# sizes matched at its default hardness and at two looser ones.
PEER_SETTINGS = [("defaults (hardness 95, one size)", {}),
                 ("different sizes, hardness 95", {"MatchScaled": "true"}),
                 ("different sizes, hardness 90", {"MatchScaled": "true", "FilterHardness": "90"}),
                 ("different sizes, hardness 80", {"MatchScaled": "true", "FilterHardness": "80"})]


def peer(tree, out, crowd_count):
    """The same set through the desktop peer's picture mode, and its time beside this search's,
    both on two cores, neither with a cache."""
    truth = read_truth(tree, out)
    two = ["taskset", "-c", "0,1"]
    args = two + [SEARCH, "--no-cache", "--json", "--similar-images", tree]
    runs = [run(args) for _ in range(3)]
    ours = statistics.median(r[0] for r in runs)
    groups = [[m["path"] for m in group["members"]] for group in json.loads(runs[0][2])["groups"]]
    own = score(groups, truth)
    print("\n| desktop peer | " + " | ".join(k for k in KINDS[1:]) + " | pairs grouped | wrongly | precision | time | × this search |")
    print("|---|" + "---:|" * (len(KINDS) - 1) + "---:|---:|---:|---:|---:|")
    for name, settings in PEER_SETTINGS:
        seconds, memory, groups = desktop_peer.scan(tree, settings)
        print("| %s | %s | %d | %d | %.4f | %.1f s | %.0f × |" % ((name,) + score(groups, truth) + (seconds, seconds / ours)))
    print("| twinsift-search, default level, no turns | %s | %d | %d | %.4f | %.2f s | 1 × |" % (own + (ours,)))
    # The speed sets, as made by the rows before: the peer at its default hardness with pictures
    # of different sizes matched (the closest to this search's default level).
    sets = [("the set above, %d pictures" % len(truth), tree)]
    for kind in ("jpeg", "png"):
        folder = os.path.join(out, "speed", kind)
        if os.path.isdir(folder):
            sets.append(("%d %s of 12 MP" % (len(os.listdir(folder)), kind.upper()), folder))
    if crowd_count:
        sets.append(("%d JPEG of 640 x 480" % crowd_count, crowd_folder(out, crowd_count)))
    print("\n| pictures, two cores | desktop peer | its memory | twinsift-search (no cache) | its memory | peer / this search |")
    print("|---|---:|---:|---:|---:|---:|")
    for name, folder in sets:
        wall, rss, _ = run(two + [SEARCH, "--no-cache", "--similar-images", folder])
        seconds, memory, _ = desktop_peer.scan(folder, {"MatchScaled": "true"}, groups=False)
        print("| %s | %.1f s | %.0f MiB | %.2f s | %.0f MiB | %.1f × |" % (name, seconds, memory, wall, rss, seconds / wall))


def speed(out, count):
    folder = os.path.join(out, "speed")
    jpegs = os.path.join(folder, "jpeg")
    pngs = os.path.join(folder, "png")
    if not os.path.isdir(folder):
        os.makedirs(jpegs)
        os.makedirs(pngs)
        bases = [p for p in sources()][:40]
        for i in range(count):
            image = Image.open(bases[i % len(bases)]).convert("RGB").resize((4000, 3000), Image.BICUBIC)
            image = ImageEnhance.Brightness(image).enhance(0.9 + 0.002 * i)
            image.save(os.path.join(jpegs, "p%04d.jpg" % i), quality=90)
            if i < count // 4:
                image.save(os.path.join(pngs, "p%04d.png" % i), compress_level=6)
    two = ["taskset", "-c", "0,1"]
    env = dict(os.environ, XDG_CACHE_HOME=os.path.join(out, "cache"))
    subprocess.run(["find", folder, "-type", "f", "-exec", "cat", "{}", "+"], stdout=subprocess.DEVNULL, check=True)
    files = sorted(os.listdir(jpegs))
    print("\n| pictures | work | time | pictures a second | memory |")
    print("|---|---|---:|---:|---:|")
    # The decoding floor: two processes of djpeg at an eighth, each taking half the files.
    start = time.monotonic()
    halves = [files[0::2], files[1::2]]
    procs = [subprocess.Popen(two[:2] + [str(i)] + ["sh", "-c", "for f in \"$@\"; do djpeg -scale 1/8 -grayscale \"$f\" > /dev/null; done", "-"] + [os.path.join(jpegs, f) for f in half]) for i, half in enumerate(halves)]
    for proc in procs:
        proc.wait()
    floor = time.monotonic() - start
    print("| %d JPEG, 12 MP | two djpeg -scale 1/8 | %.2f s | %.0f | |" % (len(files), floor, len(files) / floor))
    for name, path, n in (("JPEG, 12 MP", jpegs, len(files)), ("PNG, 12 MP", pngs, len(os.listdir(pngs)))):
        wall, rss, _ = run(two + [SEARCH, "--no-cache", "--similar-images", path])
        print("| %d %s | twinsift-search --similar-images (no cache) | %.2f s | %.0f | %.0f MiB |" % (n, name, wall, n / wall, rss))
    # The cache keeps no file changed within the writeback window before the search: wait it out.
    window = 0
    for name in ("dirty_expire_centisecs", "dirty_writeback_centisecs"):
        with open("/proc/sys/vm/" + name) as f:
            window += int(f.read()) / 100.0
    newest = max(max(os.stat(os.path.join(jpegs, f)).st_mtime, os.stat(os.path.join(jpegs, f)).st_ctime) for f in files)
    time.sleep(max(0.0, newest + max(window, 2) + 1 - time.time()))
    cache = os.path.join(out, "cache")
    subprocess.run(["rm", "-rf", cache], check=True)
    first, rss1, _ = run(two + [SEARCH, "--similar-images", jpegs], env)
    second, rss2, _ = run(two + [SEARCH, "--similar-images", jpegs], env)
    filesearch, rss3, _ = run(two + [SEARCH, "--no-cache", jpegs])
    print("| %d JPEG | first search, empty cache | %.2f s | %.0f | %.0f MiB |" % (len(files), first, len(files) / first, rss1))
    print("| %d JPEG | second search, cache warm | %.3f s (%.3f × the first) | | %.0f MiB |" % (len(files), second, second / first, rss2))
    print("| %d JPEG | file search of the same folder | %.3f s | | %.0f MiB |" % (len(files), filesearch, rss3))


def crowd_folder(out, count):
    """count pictures of 640 x 480: the base pictures saved again with small changes (brightness,
    a slight crop), each base about count / bases times."""
    folder = os.path.join(out, "crowd-%d" % count)
    if not os.path.isdir(folder):
        os.makedirs(folder)
        bases = [Image.open(p).convert("RGB") for p in sources()[:60]]
        bases = [fit(b, 640) for b in bases]
        for i in range(count):
            base = bases[i % len(bases)]
            w, h = base.size
            k = i // len(bases)
            image = ImageEnhance.Brightness(base.crop((k % 7, k % 5, w - k % 3, h - k % 4))).enhance(0.95 + 0.001 * (k % 90))
            sub = os.path.join(folder, "d%03d" % (i // 1000))
            os.makedirs(sub, exist_ok=True)
            image.save(os.path.join(sub, "p%06d.jpg" % i), quality=85)
    return folder


def crowd(out, count):
    """The whole search's time and memory on a crowd of pictures against a file search of the
    same folder, and its groups."""
    folder = crowd_folder(out, count)
    subprocess.run(["find", folder, "-type", "f", "-exec", "cat", "{}", "+"], stdout=subprocess.DEVNULL, check=True)
    two = ["taskset", "-c", "0,1"]
    wall, rss, document = run(two + [SEARCH, "--no-cache", "--json", "--similar-images", folder])
    groups = json.loads(document)["groups"]
    files, frss, _ = run(two + [SEARCH, "--no-cache", folder])
    print("\n| %d pictures, 640 x 480 | time | pictures a second | memory | groups |" % count)
    print("|---|---:|---:|---:|---:|")
    print("| picture search (two cores, no cache) | %.2f s | %.0f | %.0f MiB | %d |" % (wall, count / wall, rss, len(groups)))
    print("| file search of the same folder | %.2f s | | %.0f MiB | |" % (files, frss))
    print("| memory beyond the file search | | | %.0f bytes a picture | |" % ((rss - frss) * 1048576 / count))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--dir", default=os.path.join(tempfile.gettempdir(), "twinsift-bench", "pictures"))
    parser.add_argument("--bases", type=int, default=400)
    parser.add_argument("--speed", type=int, default=200, help="12-megapixel pictures for the speed rows")
    parser.add_argument("--skip-speed", action="store_true")
    parser.add_argument("--skip-quality", action="store_true")
    parser.add_argument("--crowd", type=int, default=0, help="also time a search of this many small pictures")
    parser.add_argument("--peer", action="store_true", help="also run the set (and the crowd) through the desktop peer")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    tree = make_set(args.dir, args.bases)
    bases = len([d for d in os.listdir(tree)])
    print("%d base pictures, %d files (%s)" % (bases, bases * len(KINDS), tree))
    if not args.skip_quality:
        quality(tree, args.dir)
    if not args.skip_speed:
        speed(args.dir, args.speed)
    if args.crowd:
        crowd(args.dir, args.crowd)
    if args.peer:
        if not desktop_peer.available():
            sys.exit("the desktop peer needs dupeguru, Xvfb and xdotool (apt-get install dupeguru xvfb xdotool)")
        peer(tree, args.dir, args.crowd)


if __name__ == "__main__":
    main()
