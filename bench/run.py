#!/usr/bin/env python3
"""KVO's benchmarks: whole KVO runs against the durable reference, mv and cp.

    python3 bench/run.py            # the whole set, about ten minutes; writes bench/results.md
    python3 bench/run.py --smoke    # a few seconds, as the test command runs it

Needs a built tree (cmake --build build, or --build DIR). Every KVO time is a
whole run of the program as a user starts it, lock and its release pause
included. The reference (bench/reference.cc) does the same durable work by the
shortest path and is the limit KVO is measured against; beside it the same
reference with the send list's rewrite (--rewrite), the rest of KVO's durable
work for such a node. Works in a scratch
directory under the build tree and in /dev/shm, and removes both. Runs that
are compared are taken alternately, median of several, since machines are noisy.
"""

import argparse
import math
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BELOW_NOISE = 0.0005  # seconds beyond the base run that its run-to-run spread can hide
MIB = 1 << 20
FLUSHES = ("fsync", "fdatasync", "sync_file_range", "syncfs", "sync", "msync")
RUN_LIMIT = 60.0  # seconds: a size whose run is predicted longer is not measured
TARGET_REFERENCE = 1.1  # KVO / reference
TARGET_FLAT = 2.0  # largest / smallest cost per node or per entry
TARGET_PEAK_MIB = 8.0
TARGET_BUSY_FLUSHES = 3
SHORT_REPS = 25  # runs of a few milliseconds vary by a tenth from run to run: many, for a median


def median(values):
    return statistics.median(values) if values else None


class Bench:
    def __init__(self, build, smoke):
        self.build = os.path.abspath(build)
        self.smoke = smoke
        self.kvo = os.path.join(self.build, "kvo")
        self.reference = os.path.join(self.build, "bench", "reference")
        self.peak = os.path.join(self.build, "bench", "peak_rss")
        for binary in (self.kvo, self.reference, self.peak):
            if not os.access(binary, os.X_OK):
                sys.exit(f"{binary} is missing: build first (cmake --build build)")
        self.disk = tempfile.mkdtemp(prefix="bench-scratch-", dir=self.build)
        self.shm = tempfile.mkdtemp(prefix="kvo-bench-", dir="/dev/shm") if os.path.isdir("/dev/shm") else None
        self.rows = {"move": [], "nodes": [], "calls": [], "entries": []}
        self.peak_rss = 0
        self.load_before = os.getloadavg()
        self.started = time.time()

    def close(self):
        shutil.rmtree(self.disk, ignore_errors=True)
        if self.shm:
            shutil.rmtree(self.shm, ignore_errors=True)

    def env(self, root, **extra):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "UTC",
               "KVO_ROOT": root, "KVO_SEM_DIR": os.path.join(self.disk, "sem")}
        env.update(extra)
        return env

    def run(self, command, env=None, cwd=None, kvo=False, stdin=None, timeout=None):
        """Runs a command through peak_rss, so that every program starts alike;
        returns (seconds, peak resident KiB). kvo tells whose peak counts."""
        os.makedirs(os.path.join(self.disk, "sem"), exist_ok=True)
        start = time.perf_counter()
        result = subprocess.run([self.peak] + command, env=env, cwd=cwd, input=stdin,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                timeout=timeout)
        seconds = time.perf_counter() - start
        if result.returncode != 0:
            sys.exit(f"{command} failed ({result.returncode}): {result.stderr}")
        found = re.search(r"^peak_rss_kib (\d+)$", result.stderr, re.M)
        resident = int(found.group(1)) if found else 0
        if kvo:
            self.peak_rss = max(self.peak_rss, resident)
        return seconds, resident

    def run_kvo(self, host, **options):
        return self.run([self.kvo], host.env, cwd=host.root, kvo=True, **options)

    def run_reference(self, host, rewrite=False):
        extra = ["--rewrite", host.root] if rewrite else []
        return self.run([self.reference] + extra, stdin=host.work)

    # A host -------------------------------------------------------------

    def host(self, root, nodes, mails=("a.", "t."), entries=10, mail=None, outbound=None,
             listed=None):
        """A host of nodes, each with the given mail in the outbound and a send
        list of entries whose files lie in its directory already. mail is a
        file whose copies are the mail (1 KiB of text when None); outbound, a
        directory on another file system for the outbound; listed(node, entry)
        the list line of an entry (a kept entry when None)."""
        shutil.rmtree(root, ignore_errors=True)
        for directory in ("Morlo/System", "Nodes"):
            os.makedirs(os.path.join(root, directory))
        out_dir = os.path.join(outbound or root, "Outbound")
        shutil.rmtree(out_dir, ignore_errors=True)
        os.makedirs(out_dir)
        with open(os.path.join(root, "Morlo/System/Addresses"), "w") as file:
            file.write("1:100/10\r\n")
        prefix = "S:\\Outbound\\" if outbound else "\\Outbound\\"
        config = [prefix, "\\Nodes\\"]
        work = []
        for index in range(nodes):
            address = f"1.{200 + index // 100}.{index % 100 + 1}"
            directory = f"N{index}"
            config += [address, directory + "\\"]
            node = os.path.join(root, "Nodes", directory)
            os.mkdir(node)
            list_path = os.path.join(out_dir, "h." + address)
            for kind in mails:
                source = os.path.join(out_dir, kind + address)
                if mail:
                    shutil.copyfile(mail, source)
                else:
                    with open(source, "wb") as file:
                        file.write(b"m" * 1024)
                work.append(f"{source}\t{node}/{kind}{address}\t{list_path}\t"
                            f"\\Nodes\\{directory}\\{kind}{address}\n")
            lines = []
            for entry in range(entries):
                name = f"f{entry:06d}.zip"
                with open(os.path.join(node, name), "wb") as file:
                    file.write(b"f" * 64)
                lines.append(listed(directory, name) if listed else f"^\\Nodes\\{directory}\\{name}\r\n")
            if lines:
                with open(list_path, "w", newline="") as file:
                    file.writelines(lines)
        if nodes == 0:
            config = config[:1]  # fewer than two lines: a run without nodes
        with open(os.path.join(root, "KVO.Cfg"), "w", newline="") as file:
            file.write("\r\n".join(config) + "\r\n")
        extra = {"KVO_DRIVE_S": outbound} if outbound else {}
        return Host(root, self.env(root, **extra), "".join(work))

    def sync(self):
        subprocess.run(["sync"], check=True)  # no earlier write-back in the timing

    # 1. One hand-over against the reference, mv and cp -------------------

    def make(self, path, size):
        block = os.urandom(MIB)
        with open(path, "wb") as file:
            for _ in range(size // MIB):
                file.write(block)

    def compare(self, name, size, reps, prepare, peers):
        """Alternates KVO, the reference and the peers; every run starts from
        prepare(), which returns the host."""
        times = {key: [] for key in peers}
        rss = 0
        for rep in range(reps):
            order = list(peers.items())
            if rep % 2:
                order.reverse()
            for key, command in order:
                host = prepare()
                self.sync()
                seconds, resident = command(host)
                times[key].append(seconds)
                if key == "kvo":
                    rss = max(rss, resident)
        row = {key: median(values) for key, values in times.items()}
        self.rows["move"].append((name, size, row, rss))

    def hand_overs(self):
        root = os.path.join(self.disk, "one")
        reps = 2 if self.smoke else SHORT_REPS

        def mv_into(host):
            node = os.path.join(host.root, "Nodes", "N0")
            sources = [line.split("\t")[0] for line in host.work.splitlines()]
            return self.run(["mv"] + sources + [node])

        def kvo(host):
            return self.run_kvo(host)

        def reference(host):
            return self.run_reference(host)

        def rewrite(host):
            return self.run_reference(host, rewrite=True)

        peers = {"kvo": kvo, "reference": reference, "rewrite": rewrite, "mv": mv_into}
        self.compare("one move within a file system", 1024, reps,
                     lambda: self.host(root, 1, mails=("a.",), entries=0), peers)
        self.compare("a busy node (echomail, netmail, 10 kept entries)", 2048, reps,
                     lambda: self.host(root, 1), peers)
        if not self.shm:
            return
        original = os.path.join(self.shm, "original")
        outbound = os.path.join(self.shm, "host")
        for size in [MIB] if self.smoke else [MIB, 64 * MIB, 1024 * MIB]:
            self.make(original, size)

            def cp_into(host):
                source = host.work.split("\t")[0]
                return self.run(["cp", "-p", source, os.path.join(host.root, "Nodes", "N0")])

            self.compare("a copy across file systems (tmpfs to disk)", size,
                         2 if self.smoke else (3 if size >= 1024 * MIB else 5),
                         lambda: self.host(root, 1, mails=("a.",), entries=0, mail=original,
                                           outbound=outbound),
                         dict(peers, cp=cp_into))
            os.unlink(original)
        shutil.rmtree(outbound, ignore_errors=True)

    # 2. Per node ----------------------------------------------------------

    def nodes(self):
        root = os.path.join(self.disk, "host")
        self.fixed = median([self.run_kvo(self.host(root, 0))[0]
                             for _ in range(2 if self.smoke else 7)])
        counts = [10, 100] if self.smoke else [10, 100, 1000, 10000]
        for kind in ("idle", "busy"):
            for nodes in counts:
                reps = 1 if self.smoke else {10: 7, 100: 5, 1000: 3}.get(nodes, 1)
                kvo, reference, rewritten, rss = [], [], [], 0
                for rep in range(reps):
                    if kind == "idle":
                        host = self.host(root, nodes, mails=(), entries=0)
                        seconds, resident = self.run_kvo(host)
                    else:
                        host = self.host(root, nodes)
                        self.sync()
                        seconds, resident = self.run_kvo(host)
                        host = self.host(root, nodes)
                        self.sync()
                        reference.append(self.run_reference(host)[0])
                        host = self.host(root, nodes)
                        self.sync()
                        rewritten.append(self.run_reference(host, rewrite=True)[0])
                    kvo.append(seconds)
                    rss = max(rss, resident)
                run = median(kvo)
                self.rows["nodes"].append((kind, nodes, run, (run - self.fixed) / nodes,
                                           median(reference), median(rewritten), rss))
        sample = 10 if self.smoke else 100
        empty = self.traced(self.host(root, 0), [self.kvo])
        counted = empty
        for kind, mails, entries in (("idle", (), 0), ("busy", ("a.", "t."), 10)):
            if empty is None:
                break
            counted = self.traced(self.host(root, sample, mails=mails, entries=entries), [self.kvo])
            self.rows["calls"].append((f"KVO, {kind}", per_node(counted, empty, sample)))
        if counted is not None:
            for who, extra in (("reference, busy", []),
                               ("reference with the rewrite, busy", ["--rewrite"])):
                host = self.host(root, sample)
                command = [self.reference] + extra + ([host.root] if extra else [])
                self.rows["calls"].append((who, per_node(self.traced(host, command, host.work),
                                                         {}, sample)))
        shutil.rmtree(root)

    def traced(self, host, command, stdin=None):
        """System calls by name, counted by strace -c."""
        if not shutil.which("strace"):
            return None
        count = os.path.join(self.disk, "strace.txt")
        # LeakSanitizer, in a sanitizer build, cannot work under ptrace.
        self.run(["strace", "-f", "-c", "-o", count] + command,
                 dict(host.env, ASAN_OPTIONS="detect_leaks=0"), cwd=host.root, stdin=stdin)
        with open(count) as file:
            text = file.read()
        calls = {}
        for found in re.finditer(r"^\s*\d+\.\d+\s+\S+\s+\S+\s+(\d+)\s+(?:\d+\s+)?(\w+)$", text, re.M):
            if found.group(2) != "total":
                calls[found.group(2)] = int(found.group(1))
        return calls

    # 3. Per list entry ----------------------------------------------------

    def entries(self):
        root = os.path.join(self.disk, "list")
        sizes = [1000] if self.smoke else [1000, 10000, 100000, 1000000]
        # One node, files in its directory; the empty files cost no blocks.
        host = self.host(root, 1, mails=(), entries=0)
        node = os.path.join(root, "Nodes", "N0")
        for entry in range(max(sizes)):
            os.close(os.open(os.path.join(node, f"f{entry:07d}.zip"), os.O_CREAT | os.O_WRONLY, 0o644))
        listed = os.path.join(root, "Outbound", "h.1.200.1")
        base = median([self.run_kvo(host)[0] for _ in range(2 if self.smoke else 7)])
        forms = (("kept entries", "^\\Nodes\\N0\\"),
                 ("entries whose made path exists", "\\Nodes\\.\\N0\\"))
        for kind, form in forms:
            measured = []  # (entries, cost per entry)
            if not self.smoke:  # a probe below the first size, for the growth
                probe = sizes[0] // 2
                with open(listed, "w", newline="") as file:
                    file.write("".join(f"{form}f{entry:07d}.zip\r\n" for entry in range(probe)))
                measured.append((probe, (self.run_kvo(host)[0] - base) / probe))
            for entries in sizes:
                predicted = base + predict(measured, entries)
                if predicted > RUN_LIMIT:
                    self.rows["entries"].append((kind, entries, None, None, None, predicted))
                    continue
                text = "".join(f"{form}f{entry:07d}.zip\r\n" for entry in range(entries))
                reps = 1 if self.smoke or predicted > 10 else 3 if predicted > 1 else 7
                times, bases, rss = [], [], 0
                for _ in range(reps):
                    # The base beside each run: a short run's share per entry
                    # is a small difference of two times.
                    if reps > 1:
                        if os.path.exists(listed):
                            os.unlink(listed)
                        bases.append(self.run_kvo(host)[0])
                    with open(listed, "w", newline="") as file:
                        file.write(text)
                    seconds, resident = self.run_kvo(host, timeout=RUN_LIMIT * 3)
                    times.append(seconds)
                    rss = max(rss, resident)
                run = median(times)
                cost = (run - (median(bases) if bases else base)) / entries
                measured.append((entries, cost))
                self.rows["entries"].append((kind, entries, run, cost, rss, None))
        self.entry_base = base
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
        load = os.getloadavg()
        return (f"{time.strftime('%Y-%m-%d')}, {cpu}, {os.cpu_count()} cores, Linux "
                f"{platform.release()}, scratch on {disk}, /dev/shm on tmpfs; load average "
                f"{self.load_before[0]:.1f} before, {load[0]:.1f} after; the whole set took "
                f"{time.time() - self.started:.0f} s")

    def report(self):
        lines = ["# KVO benchmarks", "", f"Machine: {self.machine()}.", "",
                 "Produced by `python3 bench/run.py`" + (" --smoke" if self.smoke else "") +
                 "; every figure below, the targets included, is computed by it.", "",
                 "KVO's times are whole runs as a user starts them: start-up, KVO.Cfg, the lock "
                 "and its release pause included. The reference (`bench/reference.cc`) does the "
                 "same durable work by the shortest path: places each mail (a hard link, or across "
                 "file systems a copy into a new file beside the target, fsync, rename), flushes "
                 "the node directory once, appends the list entries in one write and flushes the "
                 "list, then deletes the sources. It does not read or rewrite the send list. "
                 "KVO does more durable work for the same mail: its send list step rewrites the "
                 "list (every entry checked, marked with \"^\", written to a new file, flushed, "
                 "renamed over the list, the list's directory flushed). The reference with the "
                 "rewrite (`reference --rewrite`) does that too, by the shortest path, in place of "
                 "the append: it is the limit for the whole of KVO's durable work.", "",
                 "Both are linked as KVO is (the C++ runtime carried in the program).", "",
                 "## One hand-over (median wall time per run)", "",
                 "| operation | size | KVO | reference | KVO / reference | reference with the "
                 "rewrite | KVO / that | mv | KVO / mv | cp -p | KVO / cp | KVO peak RSS |",
                 "|---|---|---|---|---|---|---|---|---|---|---|---|"]
        for name, size, row, rss in self.rows["move"]:
            kvo = row["kvo"]

            def peer(key):
                if key not in row:
                    return "- | -"
                return f"{ms(row[key])} | {kvo / row[key]:.2f}"

            lines.append(f"| {name} | {size_text(size)} | {ms(kvo)} | {peer('reference')} | "
                         f"{peer('rewrite')} | {peer('mv')} | {peer('cp')} | "
                         f"{rss / 1024:.1f} MiB |")
        lines += ["", "## Per node", "",
                  f"A run without nodes takes {ms(self.fixed)} (the release pause is in it when "
                  "it is over 250 ms). The cost per node is what a run takes beyond that. An idle "
                  "node has nothing in the outbound; a busy one has echomail and netmail of 1 KiB "
                  "each and a send list of 10 kept entries.", "",
                  "| node | nodes | KVO run | per node | reference run | KVO / reference | "
                  "reference with the rewrite | KVO / that | peak RSS |",
                  "|---|---|---|---|---|---|---|---|---|"]
        for kind, nodes, run, per, reference, rewritten, rss in self.rows["nodes"]:
            def against(limit):
                return f"{seconds_text(limit)} | {run / limit:.2f}" if limit else "- | -"
            lines.append(f"| {kind} | {nodes} | {seconds_text(run)} | {per * 1000:.3f} ms | "
                         f"{against(reference)} | {against(rewritten)} | {rss / 1024:.1f} MiB |")
        if self.rows["calls"]:
            lines += ["", f"System calls per node (strace -f -c, {10 if self.smoke else 100} "
                          "nodes; for KVO less a run without nodes):", "",
                      "| program | calls | flushes (" + ", ".join(FLUSHES) + ") | the most frequent |",
                      "|---|---|---|---|"]
            for who, (total, flushes, top) in self.rows["calls"]:
                lines.append(f"| {who} | {total:.1f} | {flushes:.1f} | {top} |")
        else:
            lines += ["", "System calls per node: not counted (no strace)."]
        lines += ["", "## Per list entry (one node, no mail, every listed file in its directory)", "",
                  f"A run of one node without a list takes {ms(self.entry_base)}. Kept entries "
                  "name files of the node directory; entries whose made path exists name the "
                  "same files by another form of the path (`\\Nodes\\.\\N0\\...`), so that the "
                  "file they would bring in is there already.", "",
                  "| entries | count | KVO run | per entry | peak RSS |", "|---|---|---|---|---|"]
        for kind, entries, run, per, rss, predicted in self.rows["entries"]:
            if run is None:
                lines.append(f"| {kind} | {entries:,} | not measured: predicted "
                             f"{seconds_text(predicted)}, over the {RUN_LIMIT:.0f} s limit | - | - |")
            else:
                lines.append(f"| {kind} | {entries:,} | {seconds_text(run)} | "
                             f"{per * 1e6:.2f} µs | {rss / 1024:.1f} MiB |")
        lines += ["", "## Targets", ""] + [f"- {line}" for line in self.targets()]
        return "\n".join(lines) + "\n"

    def targets(self):
        found = []
        for key, which in (("reference", "reference"), ("rewrite", "reference with the rewrite")):
            ratios = [(name, size, row["kvo"] / row[key]) for name, size, row, _ in self.rows["move"]]
            worst = max(ratio for _, _, ratio in ratios)
            found.append(f"KVO / {which} at most {TARGET_REFERENCE}: "
                         f"{met(worst <= TARGET_REFERENCE)}; "
                         + "; ".join(f"{name}, {size_text(size)}: {ratio:.2f}"
                                     for name, size, ratio in ratios))
        for kind in ("idle", "busy"):
            every = [(nodes, cost) for k, nodes, _, cost, _, _, _ in self.rows["nodes"] if k == kind]
            # A few idle nodes add less than the base run's own spread.
            per = [(nodes, cost) for nodes, cost in every if nodes * cost > BELOW_NOISE]
            spread = flat(per)
            text = (f"cost per {kind} node flat within {TARGET_FLAT:.0f}x, {every[0][0]:,} to "
                    f"{every[-1][0]:,} nodes: {met(bool(per) and spread <= TARGET_FLAT)}; "
                    f"largest / smallest {spread:.2f}")
            quiet = [nodes for nodes, cost in every if nodes * cost <= BELOW_NOISE]
            if quiet:
                text += (f" (without {', '.join(f'{n:,}' for n in quiet)} nodes, which add less "
                         f"than {BELOW_NOISE * 1000:.1f} ms to the base run, below its noise)")
            found.append(text)
        for kind in ("kept entries", "entries whose made path exists"):
            rows = [row for row in self.rows["entries"] if row[0] == kind]
            per = [(entries, cost) for _, entries, run, cost, _, _ in rows if run is not None]
            missing = [entries for _, entries, run, _, _, _ in rows if run is None]
            spread = flat(per)
            text = (f"cost per entry flat within {TARGET_FLAT:.0f}x, {kind}, {rows[0][1]:,} to "
                    f"{rows[-1][1]:,}: {met(not missing and spread <= TARGET_FLAT)}; largest / "
                    f"smallest {spread:.2f} over {per[0][0]:,} to {per[-1][0]:,}")
            if missing:
                text += "; not measured (predicted over the limit): " + ", ".join(f"{n:,}" for n in missing)
            found.append(text)
        peak = self.peak_rss / 1024
        found.append(f"peak resident memory under {TARGET_PEAK_MIB:.0f} MiB in every KVO run: "
                     f"{met(peak < TARGET_PEAK_MIB)}; {peak:.1f} MiB")
        busy = [value for who, value in self.rows["calls"] if who == "KVO, busy"]
        if busy:
            flushes = busy[0][1]
            found.append(f"at most {TARGET_BUSY_FLUSHES} flushes per busy node: "
                         f"{met(flushes <= TARGET_BUSY_FLUSHES + 0.05)}; {flushes:.1f}")
        pause = self.fixed >= 0.25
        found.append(f"release pause: a run without nodes takes {ms(self.fixed)}, "
                     + ("so the 250 ms pause is still in every run" if pause
                        else "so nobody waiting, no pause"))
        return found


class Host:
    def __init__(self, root, env, work):
        self.root, self.env, self.work = root, env, work


def per_node(calls, empty, nodes):
    total = (sum(calls.values()) - sum(empty.values())) / nodes
    flushes = sum(calls.get(name, 0) - empty.get(name, 0) for name in FLUSHES) / nodes
    top = sorted(((count - empty.get(name, 0), name) for name, count in calls.items()), reverse=True)[:5]
    return total, flushes, ", ".join(f"{name} {count / nodes:.1f}" for count, name in top)


def predict(measured, entries):
    """The time beyond the base that a run of entries will take, from how the
    cost per entry grew between the last two sizes (cost ~ entries ** slope)."""
    if not measured:
        return 0.0
    last_entries, last_cost = measured[-1]
    slope = 0.0
    if len(measured) > 1 and measured[-2][1] > 0 and last_cost > 0:
        slope = max(0.0, math.log(last_cost / measured[-2][1]) /
                    math.log(last_entries / measured[-2][0]))
    return max(last_cost, 0.0) * (entries / last_entries) ** slope * entries


def flat(per):
    costs = [cost for _, cost in per]
    if not costs or min(costs) <= 0:
        return float("inf")
    return max(costs) / min(costs)


def met(condition):
    return "**met**" if condition else "**missed**"


def ms(seconds):
    return f"{seconds * 1000:.1f} ms"


def seconds_text(seconds):
    return f"{seconds:.2f} s" if seconds >= 1 else ms(seconds)


def size_text(size):
    return f"{size // MIB} MiB" if size >= MIB else f"{size // 1024} KiB"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--smoke", action="store_true", help="a few seconds, to see that it works")
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    parser.add_argument("--out", help="where to write the table (default: bench/results.md, "
                                      "none with --smoke)")
    options = parser.parse_args()
    bench = Bench(options.build, options.smoke)
    try:
        bench.hand_overs()
        bench.nodes()
        bench.entries()
        table = bench.report()
    finally:
        bench.close()
    print(table)
    out = options.out or (None if options.smoke else os.path.join(os.path.dirname(__file__), "results.md"))
    if out:
        with open(out, "w") as file:
            file.write(table)


if __name__ == "__main__":
    main()
