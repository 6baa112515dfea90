#!/usr/bin/env python3
"""The portable unlocker where no Qt can be loaded.

In a private mount namespace every libQt6* file of the system is hidden (and Qt's plugin
folder emptied). There the plain unlocker must fail to start, and the portable one must
show its main dialog, install the product and save an e-mail order with the bytes the
plain unlocker saves outside. Then the cache: two portable unlockers at once on an empty
cache, one after another was killed while unpacking, and one on a full disk.

    portable_unlocker_test.py PLAIN PORTABLE PROBE
Exit status 77 (skipped) when no mount namespace can be had.
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


class World:
    def __init__(self, base, plain, portable, probe):
        self.base, self.plain, self.portable, self.probe = base, plain, portable, probe
        self.home = os.path.join(base, "home")
        self.cache = os.path.join(self.home, ".cache")
        for d in (self.home, os.path.join(base, "run")):
            os.makedirs(d, exist_ok=True)
        os.chmod(os.path.join(base, "run"), 0o700)

    def env(self, **extra):
        env = dict(os.environ)
        env.update(HOME=self.home, XDG_CACHE_HOME=self.cache, XDG_RUNTIME_DIR=os.path.join(self.base, "run"),
                   QT_QPA_PLATFORM="offscreen")
        # The probe is loaded before a sanitizer runtime the unlocker may carry.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0").lstrip(":")
        for key in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME"):
            env.pop(key, None)
        env.update(extra)
        return env

    def folder(self, name, program):
        """A fresh folder holding a copy of `program`, as a customer's download folder."""
        folder = os.path.join(self.base, name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        copy = os.path.join(folder, "unlocker")
        shutil.copy2(program, copy)
        return folder, copy

    def start(self, program, folder, mode, notes):
        env = self.env(CUSTOMER_PROBE=mode, CUSTOMER_PROBE_OUT=notes, LD_PRELOAD=self.probe)
        return subprocess.Popen([program], cwd=folder, env=env, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)

    def run(self, program, folder, mode):
        notes = os.path.join(folder, "notes-" + mode)
        p = self.start(program, folder, mode, notes)
        out, err = p.communicate(timeout=60)
        lines = open(notes).read().splitlines() if os.path.exists(notes) else []
        return p.returncode, lines, err

    def order_form(self):
        forms = glob.glob(os.path.join(self.home, "*.TXT"))
        check(len(forms) == 1, "one order form in the home folder, found %s" % forms)
        with open(forms[0], "rb") as f:
            data = f.read()
        os.remove(forms[0])
        return os.path.basename(forms[0]), data

    def cache_entries(self):
        root = os.path.join(self.cache, "orvandel-kit")
        return sorted(os.listdir(root)) if os.path.isdir(root) else []


def hide_qt():
    """Hides every libQt6* file and Qt's plugins from this mount namespace."""
    subprocess.run(["mount", "--make-rprivate", "/"], check=True)
    hidden = 0
    for path in sorted(set(os.path.realpath(p) for d in ("/usr/lib", "/lib", "/usr/local/lib")
                           for pattern in ("/libQt6*", "/*/libQt6*") for p in glob.glob(d + pattern))):
        if os.path.isfile(path):
            subprocess.run(["mount", "--bind", "/dev/null", path], check=True)
            hidden += 1
    for plugins in glob.glob("/usr/lib/*/qt6"):
        subprocess.run(["mount", "-t", "tmpfs", "none", plugins], check=True)
    check(hidden > 0, "no libQt6 file found to hide")
    return hidden


def inside(world):
    hidden = hide_qt()
    print("hid %d libQt6 files" % hidden)

    # The plain unlocker cannot start here.
    folder, plain = world.folder("plain-hidden", world.plain)
    p = subprocess.run([plain], cwd=folder, env=world.env(), capture_output=True, text=True, timeout=60)
    check(p.returncode != 0 and "libQt6" in p.stderr,
          "the plain unlocker started without Qt: %d %s" % (p.returncode, p.stderr))

    # The portable one shows its main dialog and saves the same order form.
    folder, portable = world.folder("portable-order", world.portable)
    code, notes, err = world.run(portable, folder, "order")
    check(code == 0, "portable order run ended with %d: %s %s" % (code, notes, err))
    check(notes and notes[0].startswith("main Unlock "), "no main dialog: %s" % notes)
    check(any("The order form has been saved" in n for n in notes), "no order saved: %s" % notes)
    name, form = world.order_form()
    with open(os.path.join(world.base, "plain-order"), "rb") as f:
        check(form == f.read(), "the portable unlocker's order form differs from the plain one's")
    with open(os.path.join(world.base, "plain-order-name")) as f:
        check(name == f.read(), "the order form's name differs")

    # It installs the product into its folder.
    folder, portable = world.folder("portable-install", world.portable)
    code, notes, err = world.run(portable, folder, "install")
    check(code == 0 and any("was successfully unlocked" in n for n in notes),
          "portable install: %d %s %s" % (code, notes, err))
    for item in ("tides", "charts/harbour.txt", "charts/estuary.txt", "docs/readme.txt"):
        check(os.path.isfile(os.path.join(folder, item)), "not installed: " + item)

    # Two at once on an empty cache: both start, and the cache holds one runtime.
    shutil.rmtree(world.cache)
    starts = []
    for name in ("first", "second"):
        folder, portable = world.folder("at-once-" + name, world.portable)
        notes = os.path.join(folder, "notes")
        starts.append((world.start(portable, folder, "main", notes), notes))
    for p, notes in starts:
        out, err = p.communicate(timeout=60)
        check(p.returncode == 0 and os.path.exists(notes) and open(notes).read().startswith("main "),
              "an unlocker started at once did not start: %d %s" % (p.returncode, err))
    entries = world.cache_entries()
    check(len(entries) == 2 and entries[0] == "." + entries[1] + ".lock",
          "the cache holds more than one runtime: %s" % entries)

    # The lock goes by the customer's file, not by the program in the cache: the same file
    # started twice says so.
    folder, portable = world.folder("twice", world.portable)
    notes = os.path.join(folder, "notes-stay")
    first = world.start(portable, folder, "stay", notes)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and not (os.path.exists(notes) and open(notes).read()):
        time.sleep(0.01)
    code, second, err = world.run(portable, folder, "main")
    first.kill()
    first.communicate()
    check(code == 255 and second == ["box Unlocker Is Already Running"],
          "the same portable unlocker twice: %d %s %s" % (code, second, err))

    # Killed in the middle of unpacking: the next start unpacks again and starts.
    shutil.rmtree(world.cache)
    folder, portable = world.folder("killed", world.portable)
    p = world.start(portable, folder, "main", os.path.join(folder, "notes"))
    root = os.path.join(world.cache, "orvandel-kit")
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and not any(".new-" in e for e in world.cache_entries()):
        time.sleep(0.001)
    check(any(".new-" in e for e in world.cache_entries()), "never saw the unpacking")
    p.send_signal(signal.SIGKILL)
    p.communicate()
    check(not any(not e.startswith(".") for e in world.cache_entries()),
          "a killed unpack left a runtime in place: %s" % world.cache_entries())
    code, notes, err = world.run(portable, folder, "main")
    check(code == 0 and notes and notes[0].startswith("main "), "start after a kill: %d %s" % (code, err))
    entries = world.cache_entries()
    check(len(entries) == 2 and entries[0] == "." + entries[1] + ".lock", "cache after a kill: %s" % entries)
    listed = subprocess.run(["find", os.path.join(root, entries[1]), "-type", "f"], capture_output=True, text=True)
    print("after the kill the runtime holds %d files" % len(listed.stdout.split()))

    # A full disk: the launcher says so, names the folder, and leaves nothing behind.
    small = os.path.join(world.base, "small")
    os.makedirs(small)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "none", small], check=True)
    # On a desktop the message also shows in a window: a stand-in zenity notes what it got.
    folder, portable = world.folder("full", world.portable)
    stub = os.path.join(world.base, "bin")
    os.makedirs(stub)
    shown = os.path.join(world.base, "zenity-args")
    with open(os.path.join(stub, "zenity"), "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$@" > %s\n' % shown)
    os.chmod(os.path.join(stub, "zenity"), 0o755)
    p = subprocess.run([portable], cwd=folder, capture_output=True, text=True, timeout=60,
                       env=world.env(XDG_CACHE_HOME=small, DISPLAY=":99",
                                     PATH=stub + ":" + os.environ.get("PATH", "/usr/bin:/bin")))
    check(p.returncode == 1 and "No space left on device" in p.stderr and small in p.stderr,
          "full disk: %d %s" % (p.returncode, p.stderr))
    check(os.path.exists(shown), "no message window on a full disk")
    with open(shown) as f:
        args = f.read()
    check("--error" in args and "--text=" + p.stderr.strip() in args, "zenity was given: " + args)
    left = os.listdir(os.path.join(small, "orvandel-kit"))
    check(all(e.endswith(".lock") for e in left), "a full disk left %s" % left)
    print(p.stderr.strip())

    # No home folder and no XDG_CACHE_HOME: said so, nothing started.
    env = world.env()
    del env["HOME"], env["XDG_CACHE_HOME"]
    p = subprocess.run([portable], cwd=folder, env=env, capture_output=True, text=True, timeout=60)
    check(p.returncode == 1 and "no home folder" in p.stderr, "no home: %d %s" % (p.returncode, p.stderr))
    print(p.stderr.strip())
    print("PASS")


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--inside":
        inside(World(*sys.argv[2:]))
        return
    if len(sys.argv) != 4:
        fail(__doc__)
    plain, portable, probe = (os.path.abspath(a) for a in sys.argv[1:])
    base = tempfile.mkdtemp(prefix="portable-test-")
    try:
        world = World(base, plain, portable, probe)
        # The plain unlocker's order, outside, where Qt is installed.
        folder, copy = world.folder("plain-order-run", plain)
        code, notes, err = world.run(copy, folder, "order")
        check(code == 0 and any("The order form has been saved" in n for n in notes),
              "plain order run: %d %s %s" % (code, notes, err))
        name, form = world.order_form()
        with open(os.path.join(base, "plain-order"), "wb") as f:
            f.write(form)
        with open(os.path.join(base, "plain-order-name"), "w") as f:
            f.write(name)
        unshare = ["unshare", "--mount"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
        probe_ns = subprocess.run(unshare + ["true"], capture_output=True)
        if probe_ns.returncode != 0:
            print("SKIP: no mount namespace: " + probe_ns.stderr.decode().strip())
            sys.exit(SKIP)
        p = subprocess.run(unshare + [sys.executable, os.path.abspath(__file__), "--inside",
                                      base, plain, portable, probe])
        sys.exit(p.returncode)
    finally:
        subprocess.run(["rm", "-rf", base])


if __name__ == "__main__":
    main()
