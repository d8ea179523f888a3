#!/usr/bin/env python3
"""The bridge host over its pipes against the echo host, both started through the same Wine loader
as the browser starts a native host (the caller named as the built host manifest allows it): the
time from start to the first answer, and the time per
call, in alternating rounds (the order swapped every round); medians printed. The echo host built with
the bridge host's imports shows how much of the start is loading those libraries.
    pipe_bench.py <loader> <echo host> <echo host with imports> <bridge host> <host manifest>
                  <page origin> [rounds] [calls per round]"""
import json
import statistics
import struct
import subprocess
import sys
import time



def frame(message):
    data = json.dumps(message).encode()
    return struct.pack("<I", len(data)) + data


def read_frame(stream):
    head = stream.read(4)
    if len(head) < 4:
        raise RuntimeError("the host closed its pipe")
    return stream.read(struct.unpack("<I", head)[0])


def round_of(loader, exe, caller, origin, calls):
    """Start to first answer, and per call for each kind of call, in seconds."""
    start = time.perf_counter()
    host = subprocess.Popen([loader, exe, caller], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    host.stdin.write(frame({"type": "hello", "origin": origin}))
    host.stdin.flush()
    read_frame(host.stdout)
    first = time.perf_counter() - start
    per_call = {}
    kinds = {
        # A call into the library, and one the host refuses itself (no library code at all).
        "library call": {"type": "call", "class": "QuorFileCtrl", "method": "PostCancelMsg", "args": []},
        "host refusal": {"type": "call", "class": "QuorFileCtrl", "method": "Nothing", "args": []},
    }
    for kind, call in kinds.items():
        times = []
        for i in range(calls):
            call["id"] = i + 1
            data = frame(call)
            t = time.perf_counter()
            host.stdin.write(data)
            host.stdin.flush()
            read_frame(host.stdout)
            times.append(time.perf_counter() - t)
        per_call[kind] = statistics.median(times)
    host.stdin.close()
    host.wait(timeout=30)
    return first, per_call


def main():
    loader, echo, echo_imports, bridge, manifest, origin = sys.argv[1:7]
    rounds = int(sys.argv[7]) if len(sys.argv) > 7 else 9
    calls = int(sys.argv[8]) if len(sys.argv) > 8 else 300
    with open(manifest, encoding="utf-8") as f:
        caller = json.load(f)["allowed_origins"][0]
    results = {"echo": [], "echo with imports": [], "bridge": []}
    for r in range(rounds):
        order = [("echo", echo), ("echo with imports", echo_imports), ("bridge", bridge)]
        if r % 2:
            order.reverse()
        for name, exe in order:
            results[name].append(round_of(loader, exe, caller, origin, calls))
    median = lambda values: statistics.median(values) * 1000
    echo_first = median([first for first, _ in results["echo"]])
    imports_first = median([first for first, _ in results["echo with imports"]])
    bridge_first = median([first for first, _ in results["bridge"]])
    print("bridge bench: %d rounds, %d calls of each kind per round, medians" % (rounds, calls))
    print("  start to first answer: echo %.1f ms, echo with the bridge's imports %.1f ms, bridge %.1f ms "
          "(%.2fx the echo)" % (echo_first, imports_first, bridge_first, bridge_first / echo_first))
    for kind in ("library call", "host refusal"):
        echo_call = median([per[kind] for _, per in results["echo"]])
        bridge_call = median([per[kind] for _, per in results["bridge"]])
        print("  per call, %s: echo %.3f ms, bridge %.3f ms (%.2fx)" % (kind, echo_call, bridge_call,
                                                                       bridge_call / echo_call))


if __name__ == "__main__":
    main()
