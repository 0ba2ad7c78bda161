"""Runs the packaged desktop peer's picture mode (Debian's `dupeguru`) on a folder, as a user would.

The peer has a window and no command line, so it runs under its own Xvfb, driven with xdotool:
the picture mode chosen, the folder typed into its folder dialog, Scan pressed, the time taken
from the press until its "Scanning for duplicates" window closes, and the results saved (its
own XML) to read the groups back. Each run starts with an empty home: no settings, no picture
cache left by the run before. The window's places below are those of its first start (640 x 480
at the top left, no window manager).
"""
import os
import shutil
import subprocess
import tempfile
import time
import xml.etree.ElementTree as ElementTree

PICTURE_MODE = (296, 71)
ADD_FOLDER = (45, 467)
SCAN = (595, 467)
FILE_MENU = (20, 10)
SAVE_RESULTS = (81, 165)
SCANNING = "Scanning for duplicates"


def available():
    return all(shutil.which(tool) for tool in ("dupeguru", "Xvfb", "xdotool"))


def _wait(condition, timeout, step=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(step)
    return False


def _tree_hwm_mib(pid):
    """Peak memory of the peer and of any worker process it started."""
    total = 0
    pids = [pid] + [int(p) for p in subprocess.run(["pgrep", "-P", str(pid)], stdout=subprocess.PIPE,
                                                    text=True).stdout.split()]
    for p in pids:
        try:
            with open("/proc/%d/status" % p) as f:
                total += next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
        except (OSError, StopIteration):
            pass
    return total / 1024.0


def scan(folder, settings, cores="0,1", display=97, timeout=3600, groups=True):
    """One scan of folder with settings (the peer's own keys, such as MatchScaled and FilterHardness).
    Returns (seconds, peak MiB, groups as lists of paths); without groups, the results are not
    saved (a scan that finds nothing has none to save) and the list is empty."""
    home = tempfile.mkdtemp(prefix="peer-home-")
    config = os.path.join(home, ".config", "Hardcoded Software")
    os.makedirs(config)
    with open(os.path.join(config, "dupeGuru.conf"), "w") as f:
        f.write("[General]\n" + "".join("%s=%s\n" % item for item in settings.items()))
    env = dict(os.environ, HOME=home, DISPLAY=":%d" % display)
    env.pop("QT_QPA_PLATFORM", None)
    server = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0", "1280x900x24"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    peer = None
    try:
        if not _wait(lambda: os.path.exists("/tmp/.X11-unix/X%d" % display), 10):
            raise RuntimeError("Xvfb did not start")

        def xdo(*args):
            return subprocess.run(["xdotool"] + list(args), env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True).stdout

        def visible(name):
            return bool(xdo("search", "--onlyvisible", "--name", name).split())

        def click(place):
            xdo("mousemove", str(place[0]), str(place[1]), "click", "1")
            time.sleep(0.5)

        peer = subprocess.Popen(["taskset", "-c", cores, "dupeguru"], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not _wait(lambda: visible("^dupeGuru$"), 60):
            raise RuntimeError("the peer's window did not open")
        time.sleep(2)
        click(PICTURE_MODE)
        click(ADD_FOLDER)
        time.sleep(1)
        xdo("type", "--delay", "5", folder)
        xdo("key", "Return")
        time.sleep(1.5)
        start = time.monotonic()
        click(SCAN)
        if not _wait(lambda: visible(SCANNING), 20, 0.02):
            raise RuntimeError("the peer did not start scanning")
        if not _wait(lambda: not visible(SCANNING), timeout, 0.1):
            raise RuntimeError("the peer's scan did not end")
        seconds = time.monotonic() - start - 0.5  # the click's own pause
        memory = _tree_hwm_mib(peer.pid)
        if not groups:
            return seconds, memory, []
        time.sleep(1.5)
        saved = os.path.join(home, "results")
        click(FILE_MENU)
        click(SAVE_RESULTS)
        time.sleep(1)
        xdo("type", "--delay", "5", saved)
        xdo("key", "Return")
        if not _wait(lambda: os.path.exists(saved + ".dupeguru"), 30):
            subprocess.run(["import", "-window", "root", "/tmp/peer-failed.png"], env=env)
            raise RuntimeError("the peer did not save its results (its screen: /tmp/peer-failed.png)")
        time.sleep(1)
        found = [[f.get("path") for f in group.findall("file")]
                 for group in ElementTree.parse(saved + ".dupeguru").getroot().findall("group")]
        return seconds, memory, found
    finally:
        if peer:
            subprocess.run(["pkill", "-KILL", "-P", str(peer.pid)])
            peer.kill()
            peer.wait()
        server.kill()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)
