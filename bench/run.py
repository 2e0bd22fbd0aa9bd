#!/usr/bin/env python3
"""KVO's benchmarks: KVO against mv and cp, and how its cost grows.

    python3 bench/run.py            # the whole set, a few minutes; writes bench/results.md
    python3 bench/run.py --smoke    # a few seconds, as the test command runs it

Needs a built tree (cmake --workflow --preset test, or --build DIR). Works in a
scratch directory under the build tree and in /dev/shm, and removes both.
Pairs are measured alternately, median of several runs, since machines are noisy.
"""

import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
LOCK_PAUSE = 0.250  # the lock's release waits this long, in every run
NOISE = 0.0002  # 0.2 ms: the spread of a validation's fixed part (a flush and a rename)


class Bench:
    def __init__(self, build, smoke):
        self.build = os.path.abspath(build)
        self.smoke = smoke
        self.kvo = os.path.join(self.build, "kvo")
        self.ops = os.path.join(self.build, "bench", "bench_ops")
        self.peak = os.path.join(self.build, "bench", "peak_rss")
        for binary in (self.kvo, self.ops, self.peak):
            if not os.access(binary, os.X_OK):
                sys.exit(f"{binary} is missing: build first (cmake --workflow --preset test)")
        self.disk = tempfile.mkdtemp(prefix="bench-scratch-", dir=self.build)
        self.shm = tempfile.mkdtemp(prefix="kvo-bench-", dir="/dev/shm") if os.path.isdir("/dev/shm") else None
        self.rows = {"move": [], "nodes": [], "list": []}
        self.about = self.machine()
        self.peak_rss = 0

    def close(self):
        shutil.rmtree(self.disk, ignore_errors=True)
        if self.shm:
            shutil.rmtree(self.shm, ignore_errors=True)

    def env(self, root, **extra):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC",
               "KVO_ROOT": root, "KVO_SEM_DIR": os.path.join(self.disk, "sem")}
        env.update(extra)
        return env

    def run(self, command, env=None, cwd=None, kvo=True):
        """Runs a command; returns (seconds, peak resident KiB, standard error).
        Every run goes through peak_rss, whose small process measures it, so
        that KVO and its peers start alike; kvo tells whose peak counts."""
        os.makedirs(os.path.join(self.disk, "sem"), exist_ok=True)
        command = [self.peak] + command
        start = time.perf_counter()
        result = subprocess.run(command, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        seconds = time.perf_counter() - start
        if result.returncode != 0:
            sys.exit(f"{command} failed ({result.returncode}): {result.stderr}")
        resident = 0
        found = re.search(r"^peak_rss_kib (\d+)$", result.stderr, re.M)
        if found:
            resident = int(found.group(1))
            if kvo:
                self.peak_rss = max(self.peak_rss, resident)
        return seconds, resident, result.stderr.split("\n")[0]

    # 1. Moving and copying ------------------------------------------------

    def moves(self):
        sizes = [1 * MIB] if self.smoke else [1 * MIB, 64 * MIB, 1024 * MIB]
        for size in sizes:
            reps = 2 if self.smoke else (3 if size >= 1024 * MIB else 5)
            self.move_within(size, reps)
            if self.shm:
                self.move_across(size, reps)
            self.copy_entry(size, reps)

    def make(self, path, size):
        block = os.urandom(MIB)
        with open(path, "wb") as file:
            for _ in range(size // MIB):
                file.write(block)
        subprocess.run(["sync"], check=True)

    def pair(self, name, size, reps, prepare, kvo, peer, peer_synced=None):
        """Alternates KVO and its peer; every run starts from prepare()."""
        times = {"kvo": [], "peer": [], "synced": []}
        rss = 0
        for rep in range(reps):
            order = [("kvo", kvo), ("peer", peer)]
            if peer_synced:
                order.append(("synced", peer_synced))
            if rep % 2:
                order.reverse()
            for key, command in order:
                prepare()
                subprocess.run(["sync"], check=True)  # no earlier write-back in the timing
                seconds, resident, _ = command()
                times[key].append(seconds)
                if key == "kvo":
                    rss = max(rss, resident)
        kvo_time = statistics.median(times["kvo"])
        peer_time = statistics.median(times["peer"])
        synced = statistics.median(times["synced"]) if times["synced"] else None
        self.rows["move"].append((name, size, kvo_time, peer_time, synced, rss))

    def move_within(self, size, reps):
        area = os.path.join(self.disk, "within")
        os.makedirs(area, exist_ok=True)
        source, target = os.path.join(area, "mail"), os.path.join(area, "moved")
        self.make(source, size)

        def prepare():
            if os.path.exists(target):
                os.rename(target, source)

        env = self.env(self.disk)
        self.pair("move, one file system", size, reps, prepare,
                  lambda: self.run([self.ops, "move", "\\within\\mail", "\\within\\moved"], env),
                  lambda: self.run(["mv", source, target], kvo=False))
        os.unlink(target if os.path.exists(target) else source)

    def move_across(self, size, reps):
        original = os.path.join(self.shm, "original")
        self.make(original, size)
        source = os.path.join(self.shm, "mail")
        area = os.path.join(self.disk, "across")
        os.makedirs(area, exist_ok=True)
        target = os.path.join(area, "moved")

        def prepare():
            if os.path.exists(target):
                os.unlink(target)
            shutil.copyfile(original, source)

        env = self.env(self.disk, KVO_DRIVE_S=self.shm)
        self.pair("move, tmpfs to disk", size, reps, prepare,
                  lambda: self.run([self.ops, "move", "S:\\mail", "\\across\\moved"], env),
                  lambda: self.run(["mv", source, target], kvo=False),
                  lambda: self.run(["sh", "-c", f'mv "{source}" "{target}" && sync "{target}"'],
                                   kvo=False))
        for path in (original, target):
            if os.path.exists(path):
                os.unlink(path)

    def copy_entry(self, size, reps):
        area = os.path.join(self.disk, "copy")
        os.makedirs(area, exist_ok=True)
        source, target = os.path.join(area, "listed"), os.path.join(area, "copied")
        self.make(source, size)

        def prepare():
            if os.path.exists(target):
                os.unlink(target)

        env = self.env(self.disk)
        self.pair("copy of an unmarked entry", size, reps, prepare,
                  lambda: self.run([self.ops, "copy", "\\copy\\listed", "\\copy\\copied"], env),
                  lambda: self.run(["cp", source, target], kvo=False),
                  lambda: self.run(["sh", "-c", f'cp "{source}" "{target}" && sync "{target}"'],
                                   kvo=False))
        shutil.rmtree(area)

    # 2. Nodes -------------------------------------------------------------

    def host(self, root, nodes, entries):
        """A host of nodes, each with echomail, netmail and a list of entries
        whose files lie in its directory already."""
        shutil.rmtree(root, ignore_errors=True)
        for directory in ("Morlo/System", "Outbound", "Nodes"):
            os.makedirs(os.path.join(root, directory))
        with open(os.path.join(root, "Morlo/System/Addresses"), "w") as file:
            file.write("1:100/10\r\n")
        config = ["\\Outbound\\", "\\Nodes\\"]
        for index in range(nodes):
            address = f"1.{200 + index // 100}.{index % 100 + 1}"
            directory = f"N{index}"
            config += [address, directory + "\\"]
            node = os.path.join(root, "Nodes", directory)
            os.mkdir(node)
            outbound = os.path.join(root, "Outbound")
            for kind in ("a.", "t."):
                with open(os.path.join(outbound, kind + address), "wb") as file:
                    file.write(b"m" * 1024)
            lines = []
            for entry in range(entries):
                name = f"f{entry:06d}.zip"
                with open(os.path.join(node, name), "wb") as file:
                    file.write(b"f" * 64)
                lines.append(f"^\\Nodes\\{directory}\\{name}\r\n")
            with open(os.path.join(outbound, "h." + address), "w", newline="") as file:
                file.writelines(lines)
        if nodes == 0:
            config = config[:1]  # fewer than two lines: a run without nodes
        with open(os.path.join(root, "KVO.Cfg"), "w", newline="") as file:
            file.write("\r\n".join(config) + "\r\n")

    def node_counts(self):
        root = os.path.join(self.disk, "host")
        # A run without nodes: start-up, KVO.Cfg and the lock, its pause included.
        self.host(root, 0, 0)
        self.fixed = statistics.median(self.run([self.kvo], self.env(root), cwd=root)[0]
                                       for _ in range(1 if self.smoke else 7))
        counts = [10, 100] if self.smoke else [10, 100, 1000, 10000]
        for nodes in counts:
            # A short run's cost per node is a small difference of two times.
            runs = []
            for _ in range(1 if self.smoke or nodes >= 1000 else 7):
                self.host(root, nodes, 10)
                runs.append(self.run([self.kvo], self.env(root), cwd=root))
            seconds = statistics.median(run[0] for run in runs)
            rss = max(run[1] for run in runs)
            calls = self.syscalls(root, nodes) if nodes == 100 else None
            self.rows["nodes"].append((nodes, seconds, (seconds - self.fixed) / nodes, rss, calls))
        shutil.rmtree(root)

    def syscalls(self, root, nodes):
        """System calls per node, counted by strace on a fresh copy of the host."""
        if not shutil.which("strace"):
            return None
        self.host(root, nodes, 10)
        count = os.path.join(self.disk, "strace.txt")
        # LeakSanitizer, in a sanitizer build, cannot work under ptrace.
        self.run(["strace", "-f", "-c", "-o", count, self.kvo],
                 self.env(root, ASAN_OPTIONS="detect_leaks=0"), cwd=root, kvo=False)
        with open(count) as file:
            text = file.read()
        total = re.search(r"^100\.00\s+\S+\s+\S+\s+(\d+)", text, re.M)
        top = re.findall(r"^\s*\d+\.\d+\s+\S+\s+\S+\s+(\d+)\s+\d*\s*(\w+)$", text, re.M)
        top = sorted(((int(calls), name) for calls, name in top if name != "total"),
                     reverse=True)[:5]
        per_node = int(total.group(1)) / nodes if total else None
        return per_node, ", ".join(f"{name} {calls / nodes:.1f}" for calls, name in top)

    # 3. List length -------------------------------------------------------

    def list_lengths(self):
        root = os.path.join(self.disk, "list")
        lengths = [1, 10, 1000] if self.smoke else [1, 10, 1000, 10000, 100000]
        for entries in lengths:
            self.host(root, 1, entries)
            os.rename(os.path.join(root, "Nodes/N0"), os.path.join(root, "Nodes/N1"))
            for kind in ("a.", "t.", "h."):
                os.rename(os.path.join(root, "Outbound", kind + "1.200.1"),
                          os.path.join(root, "Outbound", kind + "1.200.5"))
            listed = os.path.join(root, "Outbound/h.1.200.5")
            with open(listed) as file:
                text = file.read().replace("\\N0\\", "\\N1\\")
            with open(listed, "w", newline="") as file:
                file.write(text)
            validate, append, rss = [], [], 0
            # A short list's cost per entry is a small difference of two times.
            for _ in range(3 if self.smoke else (21 if entries <= 10 else 5)):
                _, resident, spent = self.run([self.ops, "validate"], self.env(root), cwd=root)
                validate.append(int(spent) / 1e9)
                rss = max(rss, resident)
                before = open(listed, "rb").read()
                _, resident, spent = self.run([self.ops, "append", "\\Nodes\\N1\\new.pkt"],
                                              self.env(root), cwd=root)
                append.append(int(spent) / 1e9)
                rss = max(rss, resident)
                with open(listed, "wb") as file:
                    file.write(before)
            self.rows["list"].append((entries, statistics.median(validate),
                                      statistics.median(append), rss))
        shutil.rmtree(root)

    # The table ------------------------------------------------------------

    def machine(self):
        cpu = "unknown processor"
        try:
            with open("/proc/cpuinfo") as file:
                found = re.search(r"model name\s*:\s*(.+)", file.read())
                cpu = found.group(1).strip() if found else cpu
        except OSError:
            pass
        disk = subprocess.run(["findmnt", "-no", "FSTYPE", "-T", self.disk],
                              capture_output=True, text=True).stdout.strip() or "?"
        return (f"{time.strftime('%Y-%m-%d')}, {cpu}, {os.cpu_count()} cores, Linux "
                f"{platform.release()}, scratch on {disk}, /dev/shm on tmpfs")

    def report(self):
        lines = ["# KVO benchmarks", "", f"Machine: {self.about}.", "",
                 "Produced by `python3 bench/run.py`" + (" --smoke" if self.smoke else "") + ".",
                 "", "## Moving and copying (median wall time per run, KVO / peer)", "",
                 "| operation | size | KVO | peer | KVO / peer | peer + fsync | KVO / (peer + fsync) | KVO peak RSS |",
                 "|---|---|---|---|---|---|---|---|"]
        for name, size, kvo, peer, synced, rss in self.rows["move"]:
            peer_name = "mv" if name.startswith("move") else "cp"
            synced_text = f"{synced * 1000:.1f} ms" if synced else "-"
            ratio_synced = f"{kvo / synced:.2f}" if synced else "-"
            lines.append(f"| {name} | {size // MIB} MiB | {kvo * 1000:.1f} ms | {peer_name} "
                         f"{peer * 1000:.1f} ms | {kvo / peer:.2f} | {synced_text} | {ratio_synced} "
                         f"| {rss / 1024:.1f} MiB |")
        lines += ["", "## Nodes (each: echomail, netmail, a list of 10 entries)", "",
                  f"A run without nodes takes {self.fixed * 1000:.0f} ms: start-up, KVO.Cfg, and "
                  f"the lock, whose release pauses {LOCK_PAUSE * 1000:.0f} ms. The cost per node "
                  "is what a run takes beyond that.", "",
                  "| nodes | run | fixed part (lock pause in it) | per node | peak RSS |",
                  "|---|---|---|---|---|"]
        for nodes, seconds, per_node, rss, _ in self.rows["nodes"]:
            lines.append(f"| {nodes} | {seconds:.2f} s | {self.fixed * 1000:.0f} ms "
                         f"({LOCK_PAUSE * 1000:.0f} ms) | {per_node * 1000:.3f} ms | "
                         f"{rss / 1024:.1f} MiB |")
        calls = [row[4] for row in self.rows["nodes"] if row[4]]
        if calls:
            per_node, top = calls[0]
            lines += ["", f"System calls per node (strace -c, 100 nodes): {per_node:.1f}; "
                          f"the most frequent per node: {top}."]
        base_validate, base_append = self.rows["list"][0][1], self.rows["list"][0][2]
        lines += ["", "## List length (one node; files in its directory, every entry marked)", "",
                  f"A list of one entry takes {base_validate * 1000:.2f} ms to validate (the new "
                  f"list is written, flushed and renamed) and {base_append * 1000:.3f} ms to "
                  "append to; the cost per entry is what each further entry adds.", "",
                  "| entries | ValidateSendList | per entry | AddToXferList | per entry | peak RSS |",
                  "|---|---|---|---|---|---|"]
        def per_entry(total, base, entries, digits):
            # A share smaller than the fixed part's noise is not a measurement.
            if total - base < NOISE:
                return "below noise"
            return f"{(total - base) / (entries - 1) * 1e6:.{digits}f} µs"

        for entries, validate, append, rss in self.rows["list"][1:]:
            lines.append(f"| {entries} | {validate * 1000:.2f} ms | "
                         f"{per_entry(validate, base_validate, entries, 2)} | "
                         f"{append * 1000:.3f} ms | {per_entry(append, base_append, entries, 3)} | "
                         f"{rss / 1024:.1f} MiB |")
        lines += ["", f"\"Below noise\": the entries add less than {NOISE * 1000:.1f} ms to the "
                      "fixed part, whose own run-to-run spread is about that large."]
        lines += ["", "## Targets", ""] + [f"- {line}" for line in self.targets()]
        return "\n".join(lines) + "\n"

    def targets(self):
        found = []
        moves = self.rows["move"]
        within = [kvo / peer for name, _, kvo, peer, _, _ in moves if name.endswith("system")]
        found.append(f"move within one file system / mv: worst {max(within):.2f} (target 1.2)")
        across = [(kvo / peer, kvo / synced) for name, _, kvo, peer, synced, _ in moves
                  if not name.endswith("system")]
        if across:
            found.append("across file systems and copies / mv, cp: worst "
                         f"{max(a for a, _ in across):.2f}; against the peer with fsync: worst "
                         f"{max(b for _, b in across):.2f} (target 1.2)")
        per_node = [row[2] for row in self.rows["nodes"]]
        found.append(f"cost per node, largest / smallest: {max(per_node) / min(per_node):.2f} (target 2)")
        base = self.rows["list"][0][1]
        measured = [row for row in self.rows["list"][1:] if row[1] - base >= NOISE]
        per_entry = [(row[1] - base) / (row[0] - 1) for row in measured]
        if per_entry:
            found.append(f"validation cost per entry, largest / smallest, {measured[0][0]} to "
                         f"{measured[-1][0]} entries: {max(per_entry) / min(per_entry):.2f} (target 2)")
        found.append(f"peak resident memory of every KVO run: {self.peak_rss / 1024:.1f} MiB (target 8)")
        return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--smoke", action="store_true", help="a few seconds, to see that it works")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--out", help="where to write the table (default: bench/results.md, "
                                      "none with --smoke)")
    options = parser.parse_args()
    bench = Bench(options.build, options.smoke)
    try:
        bench.moves()
        bench.node_counts()
        bench.list_lengths()
    finally:
        bench.close()
    table = bench.report()
    print(table)
    out = options.out or (None if options.smoke else os.path.join(os.path.dirname(__file__), "results.md"))
    if out:
        with open(out, "w") as file:
            file.write(table)


if __name__ == "__main__":
    main()
