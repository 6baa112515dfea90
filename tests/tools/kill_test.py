#!/usr/bin/env python3
"""Kills the desk's file-changing operations with SIGKILL at random moments and checks
every file they leave, after the kill and after the recovery a user would run.

Kinds: decode, reply, catalogue, settings, install. For each run: a fresh copy of the kind's
fixture, the driver started and killed after a random delay spread over the operation's
measured duration (from a little before its start to a little after its end), the
files checked, the recovery run, the files checked again. Prints the figures per kind;
exits 1 when any file was damaged.
"""
import argparse
import collections
import hashlib
import os
import random
import re
import shutil
import signal
import stat
import statistics
import subprocess
import sys
import tempfile
import time

RECORD = 1092
TEMP = re.compile(r"^\.(.+)\.kit-\d+$")  # the hidden temporary a rename-over writer uses


class Damage(Exception):
    pass


class Figures:
    def __init__(self, kind):
        self.kind = kind
        self.runs = 0
        self.landed = collections.Counter()  # before start / mid-operation / after end
        self.inside_change = 0
        self.tenths = [0] * 10  # mid-operation kills by tenth of the operation's length
        self.damage = collections.Counter()
        self.notes = collections.Counter()
        self.examples = []

    def report(self):
        lines = [f"{self.kind}: {self.runs} runs; kills landed: "
                 f"{self.landed['mid-operation']} mid-operation, "
                 f"{self.landed['before start']} before it started, "
                 f"{self.landed['after end']} after it ended"]
        lines.append("  mid-operation kills by tenth of the operation: "
                     + " ".join(str(n) for n in self.tenths))
        if self.inside_change:
            lines.append(f"  of those mid-operation, {self.inside_change} inside one change")
        total = sum(self.damage.values())
        lines.append(f"  damaged files: {total}")
        for what, n in sorted(self.damage.items()):
            lines.append(f"    {n} x {what}")
        for what, n in sorted(self.notes.items()):
            lines.append(f"  seen (not damage): {n} x {what}")
        for example in self.examples[:5]:
            lines.append(f"  e.g. {example}")
        return "\n".join(lines)


class Driver:
    def __init__(self, path):
        self.path = path

    def run(self, *args, env=None):
        """Runs to completion; returns stdout. A failure is damage: recovery must work."""
        done = subprocess.run([self.path, *map(str, args)], env=env, capture_output=True)
        if done.returncode != 0:
            raise Damage(f"{args[0]} failed ({done.returncode}): "
                         f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode()

    def timed(self, *args, kill_after=None):
        """Starts the driver with a mark pipe and, with `kill_after`, kills it that many
        seconds later. Returns the marks (a list of token lists, the times of "S" and "E"
        made relative to the start), the kill's moment and whether the kill ended it."""
        r, w = os.pipe()
        env = dict(os.environ, KILL_MARK_FD=str(w))
        # Times count from before the start: Popen may return after the driver has begun.
        start = time.monotonic()
        proc = subprocess.Popen([self.path, *map(str, args)], env=env, pass_fds=(w,),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        kill_at = None
        if kill_after is not None:
            time.sleep(max(0.0, start + kill_after - time.monotonic()))
            kill_at = time.monotonic() - start
            try:
                os.kill(proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        data = b""
        while chunk := os.read(r, 65536):
            data += chunk
        os.close(r)
        code = proc.wait()
        if kill_after is None and code != 0:
            raise SystemExit(f"driver {args[0]} failed in calibration")
        marks = [line.split() for line in data.decode().splitlines()]
        for m in marks:
            if m[0] in ("S", "E"):
                m[1] = int(m[1]) / 1e9 - start
        return marks, kill_at, code == -signal.SIGKILL


def mark_time(marks, name):
    return next((m[1] for m in marks if m[0] == name), None)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# --- decode -------------------------------------------------------------------------------

class DecodeKind:
    name = "decode"
    orders = 60

    def prepare(self, driver, work):
        self.pristine = os.path.join(work, "decode-pristine")
        driver.run("init-decode", self.pristine, self.orders)
        ref = os.path.join(work, "decode-reference")
        shutil.copytree(self.pristine, ref)
        driver.run("decode", ref)
        odir = os.path.join(self.pristine, "orders")
        self.orig = {n: read(os.path.join(odir, n)) for n in os.listdir(odir)}
        self.ref = {n: read(os.path.join(ref, "orders", n)) for n in self.orig}
        for n, b in self.ref.items():
            appended = 0 if n.startswith("free-") else 1  # a free order is already clear
            if not b.startswith(self.orig[n]) or b.count(b"<CCLR> Decoded") != appended:
                raise SystemExit(f"reference decode of {n} is not {appended} appended line")
        log = read(os.path.join(ref, "data", "emaillog.txt"))
        self.log_lines = log.split(b"\r\n")[:-1]
        if len(self.log_lines) != len(self.orig) or len(set(self.log_lines)) != len(self.orig):
            raise SystemExit("reference log does not hold one distinct line per order")
        self.log_set = set(self.log_lines)

    def args(self, run_dir, rng):
        return ("decode", run_dir)

    def check_orders(self, run_dir, figures, final):
        odir = os.path.join(run_dir, "orders")
        names = set(os.listdir(odir))
        if names != set(self.orig):
            raise Damage(f"order folder holds {sorted(names ^ set(self.orig))}")
        for n in sorted(names):
            b = read(os.path.join(odir, n))
            if b == self.ref[n] or (b == self.orig[n] and not final):
                continue
            if not final and b.startswith(self.orig[n]) and self.ref[n].startswith(b):
                figures.notes["order left with a partial decoded line by the kill"] += 1
                continue
            if b.count(b"<CCLR> Decoded") > 1:
                raise Damage("order decoded twice")
            raise Damage("order neither untouched nor decoded once"
                         + (" after the next run" if final else ""))

    def check_log(self, run_dir, figures, final):
        path = os.path.join(run_dir, "data", "emaillog.txt")
        if not os.path.exists(path):
            if final:
                raise Damage("no emaillog.txt after the next run")
            return
        lines = read(path).split(b"\r\n")
        *whole, tail = lines
        for line in whole:
            if line in self.log_set:
                continue
            if final and any(ref.startswith(line) for ref in self.log_set):
                figures.notes["log line cut by the kill, ended by the next run"] += 1
                continue
            raise Damage("emaillog.txt: a glued or foreign line")
        if tail:
            if final or not any(ref.startswith(tail) for ref in self.log_set):
                raise Damage("emaillog.txt: a last line that is no prefix of a whole one")
            figures.notes["log line cut by the kill"] += 1
        if final and sorted(whole[-len(self.orig):]) != sorted(self.log_lines):
            raise Damage("emaillog.txt: the next run did not log every order once")

    def check(self, driver, run_dir, marks, figures):
        self.check_orders(run_dir, figures, final=False)
        self.check_log(run_dir, figures, final=False)
        driver.run("decode", run_dir)
        self.check_orders(run_dir, figures, final=True)
        self.check_log(run_dir, figures, final=True)


# --- reply --------------------------------------------------------------------------------

class ReplyKind:
    name = "reply"
    orders = 40

    def prepare(self, driver, work):
        self.pristine = os.path.join(work, "reply-pristine")
        driver.run("init-decode", self.pristine, self.orders)
        driver.run("decode", self.pristine)
        ref = os.path.join(work, "reply-reference")
        shutil.copytree(self.pristine, ref)
        driver.run("reply", ref)
        odir = os.path.join(self.pristine, "orders")
        self.orig = {n: read(os.path.join(odir, n)) for n in os.listdir(odir)}
        self.ref = {n: read(os.path.join(ref, "orders", n)) for n in self.orig}
        if any(self.ref[n] == self.orig[n] for n in self.orig):
            raise SystemExit("reference reply left an order unanswered")

    def args(self, run_dir, rng):
        return ("reply", run_dir)

    def check_orders(self, run_dir, figures, final):
        odir = os.path.join(run_dir, "orders")
        names = set(os.listdir(odir))
        temps = [n for n in names - set(self.orig) if TEMP.match(n)]
        others = names - set(self.orig) - set(temps)
        if others or not set(self.orig) <= names:
            raise Damage(f"order folder holds {sorted(others)}, lacks "
                         f"{sorted(set(self.orig) - names)}")
        if temps and final:
            raise Damage(f"the next run left the temporaries {sorted(temps)}")
        if temps:
            when = "after the kill"
            figures.notes[f"stale reply temporaries {when}"] += len(temps)
        for n in sorted(self.orig):
            b = read(os.path.join(odir, n))
            if b == self.ref[n] or (b == self.orig[n] and not final):
                continue
            raise Damage("reply neither the order nor the whole reply"
                         + (" after the next run" if final else ""))

    def check(self, driver, run_dir, marks, figures):
        self.check_orders(run_dir, figures, final=False)
        driver.run("reply", run_dir)
        self.check_orders(run_dir, figures, final=True)


# --- catalogue ----------------------------------------------------------------------------

def encode(code, version, free):
    tag = f"{code}v{version:05d}".encode()
    fill = lambda n: (tag * (n // len(tag) + 1))[:n]
    b = bytearray(RECORD)
    b[2] = 31
    b[3:34] = fill(31)
    b[34] = 15
    b[35:50] = fill(15)
    b[50] = 0 if free else len(code)
    b[51:51 + len(code)] = code.encode()
    b[66:68] = (1023).to_bytes(2, "little")
    b[68:68 + 1023] = fill(1023)
    return bytes(b)


def parse_catalogue(data):
    """The file's records as (code, version, free); Damage on a record that is neither
    one whole version of a product."""
    slots = []
    for i in range(len(data) // RECORD):
        r = data[i * RECORD:(i + 1) * RECORD]
        m = re.match(rb"(K\d\d)v(\d{5})", r[3:12])
        slot = (m.group(1).decode(), int(m.group(2)), r[50] == 0) if m else None
        if slot is None or encode(*slot) != r:
            raise Damage("torn product record")
        slots.append(slot)
    return slots, len(data) % RECORD


def apply_change(slots, change):
    op, code, version = change[0], change[1], int(change[2])
    slots = list(slots)
    if op == "add":
        free = next((i for i, s in enumerate(slots) if s[2]), None)
        if free is None:
            slots.append((code, version, False))
        else:
            slots[free] = (code, version, False)
        return slots
    i = next(i for i, s in enumerate(slots) if s[0] == code and not s[2])
    slots[i] = (code, version, False) if op == "update" else (code, slots[i][1], True)
    return slots


class CatalogueKind:
    name = "catalogue"
    changes = 300

    def prepare(self, driver, work):
        self.pristine = os.path.join(work, "catalogue-pristine")
        driver.run("init-catalogue", self.pristine)
        self.initial, rest = parse_catalogue(read(os.path.join(self.pristine, "product.dat")))
        assert rest == 0

    def args(self, run_dir, rng):
        return ("catalogue", run_dir, rng.randrange(1 << 30), self.changes)

    def check_file(self, run_dir, before, after, figures, final):
        try:
            slots, rest = parse_catalogue(read(os.path.join(run_dir, "product.dat")))
        except Damage:
            # A record the kill cut in two is mended by the next open from the journal;
            # only what stays torn then is damage.
            if final or not os.path.exists(os.path.join(run_dir, ".product.dat.journal")):
                raise
            figures.notes["record torn by the kill, journal beside it"] += 1
            return
        if slots != before and slots != after:
            raise Damage("catalogue neither before nor after the change"
                         + (" after the next open" if final else ""))
        if rest:
            figures.notes["part of an appended record at the end, read as no record"
                          + (" (after the next open)" if final else "")] += 1

    def check(self, driver, run_dir, marks, figures):
        model, pending = self.initial, None
        for m in marks:
            if m[0] == "B":
                pending = m[1:4]
            elif m[0] == "D":
                model, pending = apply_change(model, pending), None
        after = apply_change(model, pending) if pending else model
        if pending:
            figures.inside_change += 1
        self.check_file(run_dir, model, after, figures, final=False)
        journal = os.path.join(run_dir, ".product.dat.journal")
        if os.path.exists(journal):
            figures.notes["journal left by the kill"] += 1
        driver.run("catalogue-open", run_dir)
        self.check_file(run_dir, model, after, figures, final=True)
        if os.path.exists(journal):
            raise Damage("journal not recovered by the next open")
        leftovers = [n for n in os.listdir(run_dir) if n not in ("product.dat",)]
        if leftovers:
            raise Damage(f"catalogue folder holds {leftovers}")


# --- settings -----------------------------------------------------------------------------

def settings_values(v):
    return {"email": f"/srv/boiler/reply-v{v:06d}.txt", "Sort": str(v % 3),
            "Data": f"/srv/data-v{v:06d}/", "MainTop": str(v % 60000),
            "MainLeft": str((v * 7) % 60000)}


def settings_text(v):
    values = settings_values(v)
    return ("; desk settings, kept as they stand\r\n[Window]\r\nState=kept\r\n\r\n[Prefs]\r\n"
            + "".join(f"{k}={values[k]}\r\n" for k in ("email", "Sort", "Data", "MainTop",
                                                         "MainLeft"))).encode()


class SettingsKind:
    name = "settings"
    saves = 100

    def prepare(self, driver, work):
        self.pristine = os.path.join(work, "settings-pristine")
        os.makedirs(self.pristine)
        with open(os.path.join(self.pristine, "orvandel.ini"), "wb") as f:
            f.write(settings_text(0))

    def args(self, run_dir, rng):
        return ("settings", run_dir, 1, self.saves)

    def count_temps(self, run_dir, figures, when):
        temps = [n for n in os.listdir(run_dir) if n != "orvandel.ini"]
        for t in temps:
            if not TEMP.match(t) or TEMP.match(t).group(1) != "orvandel.ini":
                raise Damage(f"settings folder holds {t}")
            if when != "after the kill":
                raise Damage(f"the next save left the temporary {t}")
            figures.notes[f"stale settings temporaries {when}"] += 1

    def check(self, driver, run_dir, marks, figures):
        old = new = 0
        for m in marks:
            if m[0] == "B":
                new = int(m[2])
            elif m[0] == "D":
                old = new
        if new != old:
            figures.inside_change += 1
        text = read(os.path.join(run_dir, "orvandel.ini"))
        version = next((v for v in (old, new) if text == settings_text(v)), None)
        if version is None:
            raise Damage("orvandel.ini neither the old nor the new whole file")
        self.count_temps(run_dir, figures, "after the kill")
        got = dict(line.split("=", 1) for line in
                   driver.run("settings-read", run_dir).splitlines())
        if got != settings_values(version):
            raise Damage("settings read back differ from the file's version")
        driver.run("settings", run_dir, 99999, 1)
        if read(os.path.join(run_dir, "orvandel.ini")) != settings_text(99999):
            raise Damage("orvandel.ini: the next save is not the whole new file")
        self.count_temps(run_dir, figures, "after the next write")


# --- install ------------------------------------------------------------------------------

def tree(folder):
    """Every entry below the folder, hidden ones too: "folder", a file's digest and mode,
    or "other"."""
    out = {}
    for dirpath, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, folder)
            st = os.lstat(path)
            if stat.S_ISDIR(st.st_mode):
                out[rel] = "folder"
            elif stat.S_ISREG(st.st_mode):
                # The manifest of what was installed is dated when it is written; every
                # other file carries its stored date.
                when = None if name == MANIFEST else int(st.st_mtime)
                out[rel] = (hashlib.sha256(read(path)).hexdigest(), st.st_mode & 0o777, when)
            else:
                out[rel] = "other"
    return out


# The installation's record of what it made, beside the product (unlocker::ManifestFileName).
MANIFEST = ".unlocker-.manifest"


def visible(entries):
    return {k: v for k, v in entries.items()
            if not any(part.startswith(".") for part in k.split(os.sep))}


class InstallKind:
    name = "install"
    main_mib = 24

    def prepare(self, driver, work):
        self.pristine = os.path.join(work, "install-pristine")
        driver.run("init-install", self.pristine, self.main_mib)
        self.before = tree(self.pristine)
        whole = os.path.join(work, "install-whole")
        shutil.copytree(self.pristine, whole)
        driver.run("install", whole)
        self.whole = tree(whole)
        shutil.rmtree(whole)
        self.main = "TIDES"

    def args(self, run_dir, rng):
        return ("install", run_dir)

    def check(self, driver, run_dir, marks, figures):
        after_kill = tree(run_dir)
        # The main item goes last: once it stands, everything else does.
        if self.main in after_kill:
            if visible(after_kill) != visible(self.whole):
                raise Damage("the main item stands but the product is not whole")
            if after_kill != self.whole:
                figures.notes["the journal still there with the product whole"] += 1
        elif visible(after_kill) != visible(self.before):
            figures.notes["renames cut short before the main item"] += 1
        # The unlocker started again finishes or undoes what the kill left.
        driver.run("install-start", run_dir)
        restarted = tree(run_dir)
        if restarted == self.whole:
            figures.notes["whole after the restart"] += 1
        elif restarted == self.before:
            figures.notes["as before after the restart"] += 1
        else:
            extra = sorted(set(restarted) ^ set(self.before))[:3]
            raise Damage(f"after the restart neither whole nor as before (e.g. {extra})")
        # And the customer can always finish: an installation is never refused as done
        # when it is not.
        code = subprocess.run([driver.path, "install", run_dir], capture_output=True).returncode
        if tree(run_dir) != self.whole:
            raise Damage(f"the next installation (status {code}) is not the whole product")


KINDS = {k.name: k for k in (DecodeKind, ReplyKind, CatalogueKind, SettingsKind, InstallKind)}


def calibrate(driver, kind, work, rng, rounds):
    starts, ends = [], []
    run_dir = os.path.join(work, f"{kind.name}-calibrate")
    for i in range(rounds):
        shutil.rmtree(run_dir, ignore_errors=True)
        shutil.copytree(kind.pristine, run_dir)
        marks, _, _ = driver.timed(*kind.args(run_dir, rng))
        starts.append(mark_time(marks, "S"))
        ends.append(mark_time(marks, "E"))
    shutil.rmtree(run_dir, ignore_errors=True)
    return statistics.median(starts), statistics.median(ends)


def run_kind(driver, kind, work, runs, rng, verbose):
    figures = Figures(kind.name)
    kind.prepare(driver, work)
    start, end = calibrate(driver, kind, work, rng, 7)
    print(f"{kind.name}: operation from {start * 1000:.1f} to {end * 1000:.1f} ms after "
          f"start", flush=True)
    run_dir = os.path.join(work, f"{kind.name}-run")
    for i in range(runs):
        if i and i % 100 == 0:
            # The machine's load changes the operation's length: measured again now and then.
            s2, e2 = calibrate(driver, kind, work, rng, 3)
            start, end = (start + s2) / 2, (end + e2) / 2
        span = end - start
        low, high = max(0.0, start - 0.1 * span), end + 0.1 * span
        shutil.rmtree(run_dir, ignore_errors=True)
        shutil.copytree(kind.pristine, run_dir)
        marks, kill_at, killed = driver.timed(*kind.args(run_dir, rng),
                                              kill_after=rng.uniform(low, high))
        figures.runs += 1
        began, ended = mark_time(marks, "S"), mark_time(marks, "E")
        if began is None:
            figures.landed["before start"] += 1
        elif ended is not None or not killed:
            figures.landed["after end"] += 1
        else:
            figures.landed["mid-operation"] += 1
            figures.tenths[min(9, int(10 * max(0.0, kill_at - began) / span))] += 1
        try:
            kind.check(driver, run_dir, marks, figures)
        except Damage as e:
            figures.damage[str(e)] += 1
            kept = os.path.join(work, f"{kind.name}-damaged-{i}")
            shutil.copytree(run_dir, kept)
            figures.examples.append(f"run {i}: {e} (kept in {kept})")
        if verbose and (i + 1) % 500 == 0:
            print(f"  {kind.name}: {i + 1} runs", flush=True)
    shutil.rmtree(run_dir, ignore_errors=True)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("runs", nargs="?", type=int, default=2000)
    parser.add_argument("kinds", nargs="*", metavar="KIND", help=", ".join(KINDS))
    parser.add_argument("--driver", required=True)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--dir", default=None, help="work folder (default: a new one)")
    parser.add_argument("-v", "--verbose", action="store_true")
    a = parser.parse_args()
    unknown = [k for k in a.kinds if k not in KINDS]
    if unknown:
        parser.error(f"unknown kind {', '.join(unknown)}; kinds: {', '.join(KINDS)}")
    seed = a.seed if a.seed is not None else random.randrange(1 << 31)
    rng = random.Random(seed)
    base = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
    work = a.dir or tempfile.mkdtemp(prefix="kill-test-", dir=base)
    os.makedirs(work, exist_ok=True)
    print(f"kill test: {a.runs} kills per kind, seed {seed}, work folder {work}", flush=True)
    began = time.monotonic()
    results = [run_kind(Driver(a.driver), KINDS[k](), work, a.runs, rng, a.verbose)
               for k in a.kinds or list(KINDS)]
    print()
    for f in results:
        print(f.report())
    damaged = sum(sum(f.damage.values()) for f in results)
    print(f"\n{damaged} damaged files in {time.monotonic() - began:.0f} s")
    if not damaged and not a.dir:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if damaged else 0


if __name__ == "__main__":
    sys.exit(main())
