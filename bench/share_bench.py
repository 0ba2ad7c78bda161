#!/usr/bin/python3
"""A share over the network: the benchmark's small tree served by this machine's own SSH
server on 127.0.0.1 and mounted with sshfs (FUSE), where every stat and open is a round trip.
Times twinsift-search and jdupes there, interleaved, each run on a fresh mount (the server's
page cache warm, the client's empty), and checks that both find what they find on the local
tree. Traffic stays on 127.0.0.1.

    share_bench.py [--tree T] [--runs N]

Run as root (sshd and FUSE); bench/share.sh installs sshfs and openssh-server first.
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import run_bench
from run_bench import run_tool, warm

PORT = 2222


def start_server(work):
    for name in ("key", "hostkey"):
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(work, name)], check=True)
    shutil.copy(os.path.join(work, "key.pub"), os.path.join(work, "authorized_keys"))
    config = os.path.join(work, "sshd_config")
    with open(config, "w") as f:
        f.write("Port %d\nListenAddress 127.0.0.1\nHostKey %s/hostkey\nAuthorizedKeysFile %s/authorized_keys\n"
                "PermitRootLogin prohibit-password\nPasswordAuthentication no\nStrictModes no\nUsePAM no\n"
                "PidFile %s/sshd.pid\nSubsystem sftp internal-sftp\n" % (PORT, work, work, work))
    os.makedirs("/run/sshd", exist_ok=True)
    subprocess.run(["/usr/sbin/sshd", "-f", config], check=True)
    for _ in range(50):
        if os.path.exists(os.path.join(work, "sshd.pid")):
            return
        time.sleep(0.1)
    sys.exit("sshd did not start")


def stop_server(work):
    try:
        with open(os.path.join(work, "sshd.pid")) as f:
            os.kill(int(f.read()), 15)
    except (OSError, ValueError):
        pass


def mount(work, tree, point):
    os.makedirs(point, exist_ok=True)
    subprocess.run(["sshfs", "root@127.0.0.1:" + tree, point, "-p", str(PORT), "-o",
                    "ro,IdentityFile=%s/key,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null" % work],
                   check=True)


def unmount(point):
    if os.path.ismount(point):
        subprocess.run(["fusermount3", "-u", point], check=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    found = sorted(glob.glob("/tmp/twinsift-bench/small-*/tree"))
    parser.add_argument("--tree", default=found[-1] if found else None)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    if not args.tree:
        sys.exit("no tree: make the small tree with bench/run.sh first, or name one with --tree")
    work = tempfile.mkdtemp(prefix="twinsift-share-")
    point = os.path.join(work, "share")
    start_server(work)
    try:
        local = {name: run_tool(name, args.tree, work, 0)[2] for name in ("twinsift", "jdupes")}
        times = {name: [] for name in local}
        mems = {name: [] for name in local}
        exact = {name: True for name in local}
        for _ in range(args.runs):
            for name in local:
                warm(args.tree)
                mount(work, args.tree, point)
                try:
                    secs, kib, groups = run_tool(name, point, work, 0)
                finally:
                    unmount(point)
                times[name].append(secs)
                mems[name].append(kib / 1024.0)
                exact[name] = exact[name] and groups == local[name]
        print("| program | median s | peak MiB | the same groups as on the local tree |")
        print("|---|---:|---:|---|")
        for name in local:
            print("| %s | %.3f | %.1f | %s |" % (run_bench.LABELS.get(name, name), statistics.median(times[name]),
                                                statistics.median(mems[name]), "yes" if exact[name] else "NO"))
        ratio = statistics.median(times["twinsift"]) / statistics.median(times["jdupes"])
        print("\ntwinsift-search / jdupes: %.2f (target at most 0.5)" % ratio)
    finally:
        unmount(point)
        stop_server(work)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
