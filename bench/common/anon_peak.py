#!/usr/bin/env python3
"""Runs a command and prints, after its own output, the peak of its anonymous resident memory
(RssAnon, sampled every millisecond over the process and its descendants) in MiB:
    anon_peak <MiB>
Under Wine the private-bytes counter does not follow anonymous memory, so it is taken here.
    anon_peak.py command [args...]"""
import os
import subprocess
import sys
import time


def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [root]
    while todo:
        pid = todo.pop()
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def rss_anon_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("RssAnon:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def main():
    process = subprocess.Popen(sys.argv[1:])
    peak, pids, last_scan = 0, [process.pid], 0.0
    while process.poll() is None:
        now = time.monotonic()
        if now - last_scan > 0.05:
            pids, last_scan = descendants(process.pid), now
        peak = max(peak, sum(rss_anon_kib(p) for p in pids))
        time.sleep(0.001)
    sys.stdout.flush()
    print("anon_peak %.1f" % (peak / 1024.0))
    return process.returncode


if __name__ == "__main__":
    sys.exit(main())
