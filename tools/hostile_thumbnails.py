#!/usr/bin/env python3
"""Hostile files for the thumbnailer command, and a check that runs it over them.

    hostile_thumbnails.py generate DIR [--count N]
        writes N files (200 by default): zeros and random bytes of several sizes, and every seed
        family of the image library's fuzz corpora cut at multiples of 64 bytes, each under an
        extension its readers answer to. The same N always gives the same files.

    hostile_thumbnails.py check THUMBNAILER DIR [--limit-mb MB]
        runs THUMBNAILER -s 128 FILE OUT.png over every file of DIR, one process at a time, and
        reports each process's exit and largest resident size (from wait4). It fails when a
        process dies by a signal, exits with a sanitizer's report, or grows above the limit
        (1024 MB by default), or runs longer than --timeout seconds (60).
"""
import argparse
import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPORA = os.path.join(TOP, "libs", "kalo", "fuzz", "corpus")

# The extension a family's files carry, where its readers or the desktop choose by it.
EXTENSIONS = {
    "avio_iri": "iri", "avio_tvs": "tvs", "avio_tvs8500": "tvs", "tvs100": "100", "tvs2000": "200",
    "tvs2000i": "200i", "lsf": "lsf", "dias": "ird", "irdx": "irdx", "flir_fff": "fff", "flir_aff": "img",
    "flir_sequence": "seq", "flir_notations": "jpg", "nec_sit": "sit", "nec_jpeg": "jpg", "nec_svt": "svt",
    "optris": "optris", "optris_tiff": "tiff", "optris_ravi": "ravi", "irisys": "irs", "irb": "irb",
    "sat1": "sat", "sat2": "sat", "sat_jpeg": "jpg", "sbf": "sbf", "zynus": "ziv", "testo_t880": "bmt",
    "testo_t890": "bmt", "tcr_vomtar": "tc2", "tcr_ostrane": "tc2", "tcr_delcaro": "tc2", "tcr_viroka": "tc2",
    "tcr_container": "tc2", "tcr_brisavo_file": "tc2", "lumivar_pgm": "pgm", "stream_document": "zvkample",
    "composition": "zvkample", "emissivity_map": "zvkample", "grey_picture": "zvkample",
    "candid_sequence": "irsu", "preload_image": "zvkample", "visual_photo": "jpg", "kalo_load": "zvkample",
}
# Extensions for the zero and random files: content detection, and the readers chosen by name.
PLAIN_EXTENSIONS = ["jpg", "zvkample", "irb", "sat", "tc2", "bmt", "irdx", "svt", "ravi", "seq", "tiff", "bin"]


def families():
    found = []
    for name in sorted(os.listdir(CORPORA)):
        if name not in EXTENSIONS:
            continue
        folder = os.path.join(CORPORA, name)
        seeds = []
        for seed in sorted(os.listdir(folder)):
            with open(os.path.join(folder, seed), "rb") as f:
                data = f.read()
            if len(data) > 64:
                seeds.append((seed, data))
        if seeds:
            found.append((name, seeds))
    return found


def generate(folder, count):
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(63)
    files = []
    zero_sizes = [0, 1, 63, 64, 512, 4096, 65536, 1 << 20, 16 << 20]
    random_sizes = [64, 1000, 4096, 65536, 1 << 20]
    plain = max(2, count // 10)
    for i in range(plain):
        ext = PLAIN_EXTENSIONS[i % len(PLAIN_EXTENSIONS)]
        files.append((f"zeros_{i:03}.{ext}", bytes(zero_sizes[i % len(zero_sizes)])))
    for i in range(plain):
        ext = PLAIN_EXTENSIONS[(i * 5 + 3) % len(PLAIN_EXTENSIONS)]
        size = random_sizes[i % len(random_sizes)]
        files.append((f"random_{i:03}.{ext}", bytes(rng.getrandbits(8) for _ in range(size))))
    # The rest: every family's cuts in turn, each family's cut points spread over its seeds.
    cuts = []
    for name, seeds in families():
        points = [(seed, data, n) for seed, data in seeds for n in range(64, len(data), 64)]
        rng.shuffle(points)
        cuts.append((name, points))
    left = count - len(files)
    index = 0
    while left > 0 and any(points for _, points in cuts):
        for name, points in cuts:
            if left == 0:
                break
            if not points:
                continue
            seed, data, n = points.pop()
            files.append((f"{name}_{index:03}_{seed[:24]}_{n}.{EXTENSIONS[name]}", data[:n]))
            index += 1
            left -= 1
    for name, data in files:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    print(f"wrote {len(files)} files to {folder}")
    return 0


def sanitizer_report(text):
    return "ERROR: AddressSanitizer" in text or "runtime error:" in text or "ERROR: LeakSanitizer" in text


def check(program, folder, limit_mb, timeout):
    names = sorted(os.listdir(folder))
    largest = (0, "")
    faults = []
    made = 0
    started = time.monotonic()
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with tempfile.TemporaryDirectory() as out:
        for name in names:
            path = os.path.join(folder, name)
            png = os.path.join(out, "thumb.png")
            with tempfile.TemporaryFile() as err:
                child = subprocess.Popen([program, "-s", "128", path, png], stdout=subprocess.DEVNULL,
                                         stderr=err, env=env)
                timer = threading.Timer(timeout, child.kill)
                timer.start()
                _, status, usage = os.wait4(child.pid, 0)
                timed_out = not timer.is_alive()
                timer.cancel()
                child.returncode = os.waitstatus_to_exitcode(status)
                err.seek(0)
                text = err.read().decode("utf-8", "replace")
            rss_mb = usage.ru_maxrss / 1024
            if rss_mb > largest[0]:
                largest = (rss_mb, name)
            if timed_out:
                faults.append(f"{name}: still running after {timeout:.0f} s")
            elif os.WIFSIGNALED(status):
                faults.append(f"{name}: killed by {signal.Signals(os.WTERMSIG(status)).name}")
            elif sanitizer_report(text):
                faults.append(f"{name}: sanitizer report\n{text[-4000:]}")
            elif rss_mb > limit_mb:
                faults.append(f"{name}: {rss_mb:.0f} MB resident")
            elif child.returncode == 0:
                made += 1
            elif child.returncode != 1:
                faults.append(f"{name}: exit {child.returncode}\n{text[-2000:]}")
    seconds = time.monotonic() - started
    print(f"{len(names)} files, {made} thumbnails, {len(faults)} faults, largest resident size "
          f"{largest[0]:.0f} MB ({largest[1]}), {seconds:.0f} s")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    g = sub.add_parser("generate")
    g.add_argument("folder")
    g.add_argument("--count", type=int, default=200)
    c = sub.add_parser("check")
    c.add_argument("program")
    c.add_argument("folder")
    c.add_argument("--limit-mb", type=float, default=1024)
    c.add_argument("--timeout", type=float, default=60)
    args = parser.parse_args()
    if args.command == "generate":
        return generate(args.folder, args.count)
    return check(args.program, args.folder, args.limit_mb, args.timeout)


if __name__ == "__main__":
    sys.exit(main())
