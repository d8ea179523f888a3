#!/usr/bin/env python3
"""The bridge host over its pipes against the echo host, both started through the same Wine loader
as the browser starts a native host (the caller named as the built host manifest allows it): the
time from start to the first answer, the first library call, and the time per call, in alternating
rounds (the order swapped every round); medians printed. The echo host built with the bridge host's
imports shows how much of the start is loading those libraries, the one that parses a URL with
urlmon before its first answer how much is the hello's origin check alone. The library call is also
made in-process (as a page's script makes it) in each round: the method's own cost, without the
pipe and the host.
    pipe_bench.py <loader> <echo host> <echo host with imports> <echo host with the URL parser>
                  <in-process caller> <bridge host> <host manifest> <page origin>
                  [rounds] [calls per round]
BENCH_BRIDGE_BEFORE=<another TalvexBridge.exe> adds that host to the same rounds: a change measured
against the host it replaces."""
import json
import os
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
    """Start to first answer, the first library call (the bridge host starts OLE and makes the
    object there), and per call for each kind of call, in seconds."""
    start = time.perf_counter()
    host = subprocess.Popen([loader, exe, caller], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    host.stdin.write(frame({"type": "hello", "origin": origin}))
    host.stdin.flush()
    read_frame(host.stdout)
    first = time.perf_counter() - start
    per_call = {}
    first_call = None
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
        if first_call is None:
            first_call = times[0]
        per_call[kind] = statistics.median(times[1:])
    host.stdin.close()
    host.wait(timeout=30)
    return first, first_call, per_call


def main():
    loader, echo, echo_imports, echo_parser, in_process, bridge, manifest, origin = sys.argv[1:9]
    rounds = int(sys.argv[9]) if len(sys.argv) > 9 else 9
    calls = int(sys.argv[10]) if len(sys.argv) > 10 else 300
    with open(manifest, encoding="utf-8") as f:
        caller = json.load(f)["allowed_origins"][0]
    contenders = [("echo", echo), ("echo with imports", echo_imports), ("echo with the URL parser", echo_parser),
                  ("bridge", bridge)]
    if os.environ.get("BENCH_BRIDGE_BEFORE"):
        contenders.append(("bridge before", os.environ["BENCH_BRIDGE_BEFORE"]))
    bridges = [name for name, _ in contenders if name.startswith("bridge")]
    results = {name: [] for name, _ in contenders}
    in_process_calls = []
    for r in range(rounds):
        order = list(contenders)
        if r % 2:
            order.reverse()
        for name, exe in order:
            results[name].append(round_of(loader, exe, caller, origin, calls))
        made = subprocess.run([loader, in_process, str(calls)], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, check=True)
        in_process_calls.append(float(made.stdout.split()[0]) / 1000)
    median = lambda values: statistics.median(values) * 1000
    start = {name: median([first for first, _, _ in results[name]]) for name in results}
    print("bridge bench: %d rounds, %d calls of each kind per round, medians" % (rounds, calls))
    print("  start to first answer: echo %.1f ms, echo with the bridge's imports %.1f ms, echo parsing a URL "
          "with urlmon %.1f ms" % (start["echo"], start["echo with imports"], start["echo with the URL parser"]))
    for name in bridges:
        print("    %s %.1f ms (%.2fx the echo)" % (name, start[name], start[name] / start["echo"]))
    for name in bridges:
        print("  first library call (OLE started, object made): %s %.1f ms" % (name, median(
            [first_call for _, first_call, _ in results[name]])))
    for kind in ("library call", "host refusal"):
        echo_call = median([per[kind] for _, _, per in results["echo"]])
        print("  per call, %s: echo %.3f ms" % (kind, echo_call))
        if kind == "library call":
            print("    the same call in-process %.3f ms" % median(in_process_calls))
        for name in bridges:
            call = median([per[kind] for _, _, per in results[name]])
            print("    %s %.3f ms (%.2fx)" % (name, call, call / echo_call))


if __name__ == "__main__":
    main()
