"""End-to-end steps: the kit's real programs in a real X server, driven as a person would.

A Session owns a private X server (Xvfb), a D-Bus session with the accessibility bus and a
fresh temporary home. Programs started in it are found through the accessibility tree
(AT-SPI) by role and name, clicked with the mouse and typed at with the keyboard
(xdotool), and every step leaves a screenshot in the session's output folder.

Every wait is bounded. A step whose window or control does not appear, or a check that
does not hold, fails with StepFailed after saving a screenshot and the program's
accessibility tree, so a broken scenario ends quickly and shows what was on the screen.

Runs with Debian's /usr/bin/python3, which has the pyatspi bindings.
"""

import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

DEFAULT_TIMEOUT = 15.0  # seconds a window or control may take to appear
POLL = 0.05
SCREEN = "1280x1024x24"

# Imported once the session bus is up: the bindings connect to it at import time.
pyatspi = None
GLib = None


class StepFailed(Exception):
    """A step did not come about; `shot` is the screenshot taken at that moment."""

    def __init__(self, message, shot=None):
        super().__init__(message)
        self.shot = shot


class Skipped(Exception):
    """The scenario cannot run on this machine (a server it needs is missing); not a failure."""


def scenario(function):
    """Marks a function of a scenario file as a scenario; run.py runs it in a fresh Session."""
    function.e2e_scenario = True
    return function


def plain(name):
    """A caption as a person reads it: "&Cancel" is "Cancel", "&&" is "&"."""
    return re.sub(r"&(.)", r"\1", name or "")


def _wait_line(stream, timeout, what):
    """The first line a helper process writes, or None when it writes none in time."""
    deadline = time.monotonic() + timeout
    data = b""
    fd = stream.fileno()
    while b"\n" not in data:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise RuntimeError(f"{what} did not start within {timeout:.0f} s")
        chunk = os.read(fd, 4096)
        if not chunk:
            raise RuntimeError(f"{what} ended before it was ready")
        data += chunk
    return data.split(b"\n", 1)[0].decode().strip()


def _end_group(proc, grace=3.0):
    """Ends a helper process and everything it started (it leads its own process group)."""
    if proc is None or proc.poll() is not None:
        return
    for sig, wait in ((signal.SIGTERM, grace), (signal.SIGKILL, grace)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            return
        try:
            proc.wait(wait)
            return
        except subprocess.TimeoutExpired:
            pass


class Session:
    """One person's desktop: X server, session and accessibility buses, home folder."""

    def __init__(self, name, out_dir, programs, timeout=DEFAULT_TIMEOUT):
        self.name = name
        self.out = Path(out_dir) / name
        if self.out.exists():
            shutil.rmtree(self.out)
        self.out.mkdir(parents=True)
        self.programs = {k: str(Path(v).resolve()) for k, v in dict(programs).items()}
        self.timeout = timeout
        self.root = Path(tempfile.mkdtemp(prefix=f"e2e-{name}-"))
        self.home = self.root / "home"
        self.config = self.home / ".config"
        # The desk's default data folder, in the data home.
        self.data = self.home / ".local/share/orvandel"
        self.runtime = self.root / "runtime"
        self.home.mkdir()
        self.runtime.mkdir(mode=0o700)
        self._began = time.monotonic()
        self._shots = 0
        self._apps = []
        self._helpers = []
        self._log = open(self.out / "session.log", "wb")
        self.env = {}

    # -- setting up and tearing down ------------------------------------------------------

    def __enter__(self):
        try:
            self._start_desktop()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, kind, value, tb):
        failed = kind is not None and not issubclass(kind, Skipped)
        if failed and not issubclass(kind, StepFailed):
            try:
                self.fail(f"{kind.__name__}: {value}")
            except StepFailed:
                pass
        self.close(keep=failed)
        return False

    def _helper(self, argv, env, stdin=subprocess.DEVNULL, **kw):
        proc = subprocess.Popen(argv, env=env, stdin=stdin, stderr=self._log,
                                start_new_session=True, **kw)
        self._helpers.append(proc)
        return proc

    def background(self, argv, input=None):
        """Starts a service of the desktop (a keyring, say) in the session's environment,
        given `input` (bytes) on its standard input; it is ended with the session."""
        proc = self._helper(argv, self.env, stdin=subprocess.PIPE, stdout=self._log)
        if input:
            proc.stdin.write(input)
        proc.stdin.close()
        self.log(f"started {Path(argv[0]).name} (pid {proc.pid})")
        return proc

    def skip(self, reason):
        """Ends the scenario as skipped: something it needs is not on this machine."""
        self.log(f"skipped: {reason}")
        raise Skipped(reason)

    def _start_desktop(self):
        base = {k: v for k, v in os.environ.items()
                if not k.startswith(("XDG_", "DBUS_", "QT_", "AT_SPI")) and k != "DISPLAY"}
        base.update(HOME=str(self.home), XDG_CONFIG_HOME=str(self.config),
                    XDG_RUNTIME_DIR=str(self.runtime),
                    XDG_DATA_HOME=str(self.home / ".local/share"),
                    XDG_CACHE_HOME=str(self.home / ".cache"),
                    XDG_STATE_HOME=str(self.home / ".local/state"))

        # Xvfb picks a free display itself and tells us its number.
        read, write = os.pipe()
        xvfb = self._helper(["Xvfb", "-displayfd", str(write), "-screen", "0", SCREEN,
                             "-nolisten", "tcp", "-noreset"], base, pass_fds=(write,))
        os.close(write)
        with os.fdopen(read, "rb") as r:
            display = _wait_line(r, 10, "Xvfb")
        base["DISPLAY"] = f":{display}"
        if xvfb.poll() is not None:
            raise RuntimeError("Xvfb ended at once")

        bus = self._helper(["dbus-daemon", "--session", "--nofork", "--print-address"],
                           base, stdout=subprocess.PIPE)
        base["DBUS_SESSION_BUS_ADDRESS"] = _wait_line(bus.stdout, 10, "dbus-daemon")

        self._helper(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], base,
                     stdout=self._log)
        deadline = time.monotonic() + 10
        while subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                              "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=base,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode:
            if time.monotonic() > deadline:
                raise RuntimeError("the accessibility bus did not start within 10 s")
            time.sleep(POLL)

        self.env = base
        for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "HOME"):
            os.environ[k] = base[k]
        global pyatspi, GLib
        import pyatspi as _pyatspi
        from gi.repository import GLib as _GLib
        pyatspi, GLib = _pyatspi, _GLib
        # Windows that come and go between two looks (a progress window) are caught by the
        # events the programs send when a window is made or shown.
        self.appeared = []
        self._listener = self._window_event
        pyatspi.Registry.registerEventListener(self._listener, "window:create",
                                               "window:activate", "object:state-changed:showing")

    def _window_event(self, event):
        # What the event carries is read at once: the window may be gone already.
        try:
            if event.type.startswith("object:state-changed") and not event.detail1:
                return
            source = event.source
            role = source.getRoleName()
            if role not in ("dialog", "alert", "frame", "window"):
                return
            self.appeared.append((source.get_process_id(), role, source.name))
        except Exception:
            pass

    def close(self, keep=False):
        for app in self._apps:
            app.kill()
        for proc in reversed(self._helpers):
            _end_group(proc)
        self._log.close()
        if keep:
            print(f"e2e: the session's home is kept in {self.root}", flush=True)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    # -- what every step uses -------------------------------------------------------------

    def log(self, text):
        print(f"e2e: {time.monotonic() - self._began:5.1f} {text}", flush=True)

    def shot(self, label):
        """Saves the whole screen as NN-label.png in the output folder; returns the path."""
        self._shots += 1
        safe = re.sub(r"[^A-Za-z0-9]+", "-", plain(label)).strip("-").lower() or "step"
        path = self.out / f"{self._shots:02d}-{safe}.png"
        subprocess.run(["import", "-window", "root", str(path)], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=self._log, timeout=20)
        return path

    def window_shot(self, node, name):
        """Saves only this window (its on-screen rectangle) as window-NAME.png, for pictures
        of a window in the documentation; returns the path."""
        x, y, w, h = node.extents()
        path = self.out / f"window-{name}.png"
        subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                        str(path)], env=self.env, stdout=subprocess.DEVNULL, stderr=self._log,
                       timeout=20)
        return path

    def fail(self, message):
        """Fails the scenario here, with a screenshot and the accessibility tree."""
        shot = self.shot("FAILED " + message[:40])
        with open(self.out / "accessibility-tree.txt", "w") as f:
            for app in self._apps:
                f.write(app.tree())
        self.log(f"FAILED: {message}\n    screenshot: {shot}")
        raise StepFailed(message, shot)

    def check(self, condition, message):
        if not condition:
            self.fail(message)

    def wait(self, what, probe, timeout=None):
        """Polls probe() until it returns something true; fails after `timeout` seconds.
        `what` names what was awaited (or is a function that says so at failure time)."""
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while True:
            pump()
            try:
                result = probe()
            except StepFailed:
                raise
            except Exception:  # a node went away while we looked at it
                result = None
            if result:
                return result
            if time.monotonic() > deadline:
                if callable(what):
                    what = what()
                self.fail(f"{what} (waited {self.timeout if timeout is None else timeout:.0f} s)")
            time.sleep(POLL)

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=self._log, timeout=10)

    def wait_file(self, path, timeout=None):
        """Waits until a file exists; returns its path."""
        path = Path(path)
        self.wait(f"the file {path} to appear", path.exists, timeout)
        return path

    # -- programs -------------------------------------------------------------------------

    def run(self, program, *args, cwd=None, timeout=60, expect=0):
        """Runs a command-line program to its end (bounded) in the session's environment;
        fails unless it ends with `expect` (None: any code). Returns the CompletedProcess."""
        path = self.programs.get(program, program)
        argv = [str(path), *map(str, args)]
        try:
            done = subprocess.run(argv, cwd=str(cwd or self.home), env=self.env,
                                  capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            self.fail(f"{program} did not end within {timeout} s")
        self.log(f"ran {program} {' '.join(map(str, args))}: exit code {done.returncode}")
        if expect is not None and done.returncode != expect:
            self.fail(f"{program} ended with exit code {done.returncode}, expected {expect}:\n"
                      f"{done.stdout}{done.stderr}")
        return done


    def start(self, program, *args, cwd=None, env=None):
        """Starts one of the kit's programs as a person would, in the session's home."""
        path = self.programs.get(program, program)
        program = Path(program).name  # a program given by its path is named by its file
        n = sum(1 for a in self._apps if a.program == program) + 1
        log_path = self.out / f"{program}-{n}.log"
        full_env = dict(self.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        full_env.update(env or {})
        app = App(self, program, subprocess.Popen(
            [str(path), *map(str, args)], cwd=str(cwd or self.home), env=full_env,
            stdin=subprocess.DEVNULL, stdout=open(log_path, "wb"), stderr=subprocess.STDOUT),
            log_path)
        self._apps.append(app)
        self.log(f"started {program} (pid {app.pid})")
        return app


def pump():
    """Lets the accessibility bindings take in what the programs have announced."""
    if GLib is not None:
        ctx = GLib.MainContext.default()
        while ctx.pending():
            ctx.iteration(False)


class App:
    """A running program and its windows in the accessibility tree."""

    def __init__(self, session, program, proc, log_path):
        self.s = session
        self.program = program
        self.proc = proc
        self.pid = proc.pid
        self.log_path = log_path

    def _application(self):
        """The program's application node, or None while it has not joined the bus yet.
        A program that has ended fails the step at once instead of after the wait."""
        if self.proc.poll() is not None:
            self.s.fail(f"{self.program} ended with exit code {self.proc.returncode} "
                        f"before its window appeared (log: {self.log_path})")
        for app in _children(pyatspi.Registry.getDesktop(0)):
            if app.get_process_id() == self.pid:
                return app
        return None

    def window(self, name, role=None, timeout=None, holding=None):
        """Waits for a shown top-level window with this caption (and role, if given).
        `holding` (role, name) picks, of two windows with one caption, the one that holds
        such a shown control."""
        def find():
            app = self._application()
            for w in _children(app) if app else []:
                if _matches(w, role, name) and _showing(w) and \
                        (holding is None or _search(w, *holding, True)):
                    return w
            return None
        what = f"{role or 'window'} \"{plain(name)}\" of {self.program}"
        if holding:
            what += f" holding {holding[0]} \"{plain(holding[1])}\""

        def missing():
            try:
                app = self._application()
                shown = [f'{w.getRoleName()} "{w.name}"' for w in _children(app) if _showing(w)]
            except Exception:
                shown = []
            return f"{what} did not appear; shown: {', '.join(shown) or 'nothing'}"
        node = Node(self.s, self.s.wait(missing, find, timeout), what, self)
        self.s.log(f"{what} is shown")
        self.s.shot(f"{self.program} {plain(name)}")
        return node

    def appeared(self, name, role=None, timeout=None):
        """Waits until a top-level window with this caption has been shown, even if it has
        closed again meanwhile (a progress window)."""
        def seen():
            return any(pid == self.pid and (role is None or r == role) and
                       plain(n) == plain(name) for pid, r, n in self.s.appeared)
        what = f"{role or 'window'} \"{plain(name)}\" of {self.program}"
        self.s.wait(lambda: f"{what} was not shown; seen: "
                            f"{[(r, n) for pid, r, n in self.s.appeared if pid == self.pid]}",
                    seen, timeout)
        self.s.log(f"{what} was shown")
        return self

    def exit_code(self, timeout=None, expect=None):
        """Waits for the program to end; fails when it does not, or with another code."""
        t = self.s.timeout if timeout is None else timeout
        try:
            code = self.proc.wait(t)
        except subprocess.TimeoutExpired:
            self.s.fail(f"{self.program} did not end within {t:.0f} s")
        self.s.log(f"{self.program} ended with exit code {code}")
        if expect is not None:
            self.s.check(code == expect, f"{self.program} ended with exit code {code}, "
                                         f"expected {expect} (log: {self.log_path})")
        return code

    def kill(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(3)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def tree(self):
        lines = [f"== {self.program} (pid {self.pid})"]
        try:
            for app in _children(pyatspi.Registry.getDesktop(0)):
                if app.get_process_id() == self.pid:
                    _dump(app, 0, lines)
        except Exception as e:  # the program may be gone
            lines.append(f"   (no tree: {e})")
        return "\n".join(lines) + "\n"


def _children(node):
    node.clear_cache()
    return [c for c in (node.getChildAtIndex(i) for i in range(node.childCount)) if c is not None]


def _showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def _labels(node):
    """The names of the labels that name this control (a buddy label, on Linux)."""
    names = []
    for rel in node.getRelationSet():
        if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [rel.getTarget(i).name for i in range(rel.getNTargets())]
    return names


def _matches(node, role, name):
    """A control matches by its accessible name, the label beside it, or (for a combo box,
    which on Linux is named by its current entry) its description."""
    if role is not None and node.getRoleName() != role:
        return False
    if name is None:
        return True
    names = [node.name, *_labels(node)]
    if node.getRoleName() == "combo box":
        names.append(node.description)
    return plain(name).strip() in (plain(n).strip() for n in names)


def _search(node, role, name, showing):
    """The first control under node with this role and name (shown, if asked), or None."""
    stack = [node]
    while stack:
        n = stack.pop()
        for c in _children(n):
            if _matches(c, role, name) and (not showing or _showing(c)):
                return c
            stack.append(c)
    return None


def _dump(node, depth, lines):
    try:
        state = "" if _showing(node) else " (hidden)"
        labels = "".join(f" labelled {n!r}" for n in _labels(node))
        lines.append("  " * depth + f"{node.getRoleName()} {node.name!r}{labels}{state}")
        for c in _children(node):
            _dump(c, depth + 1, lines)
    except Exception as e:
        lines.append("  " * depth + f"? {e}")


def choose_file(app, caption, path):
    """Picks a file in the program's file dialog with this caption: the path goes into
    "File name:" and Return opens it. (Typed key by key, the name field's completion list
    stays behind without a window manager and swallows the next click.)"""
    dialog = app.window(caption, role="dialog")
    dialog.find("text", "File name:").set_text(str(path), typed=False)
    dialog.press("Return")
    dialog.gone()


class Node:
    """A window or control as a screen reader sees it."""

    def __init__(self, session, acc, what, app):
        self.s = session
        self.acc = acc
        self.what = what
        self.app = app

    @property
    def name(self):
        self.acc.clear_cache()
        return self.acc.name

    @property
    def role(self):
        return self.acc.getRoleName()

    def showing(self):
        try:
            self.acc.clear_cache()
            return _showing(self.acc)
        except Exception:
            return False

    def states(self):
        self.acc.clear_cache()
        return {pyatspi.stateToString(s) for s in self.acc.getState().getStates()}

    def enabled(self):
        return "enabled" in self.states()

    def find(self, role=None, name=None, timeout=None, showing=True):
        """Waits for a control inside this one, by role ("push button", "text", ...) and
        caption or accessible name ("&Cancel" matches the button a person reads as Cancel)."""
        def search():
            return _search(self.acc, role, name, showing)
        what = f"{role or 'control'}" + (f" \"{plain(name)}\"" if name is not None else "") + \
            f" in {self.what}"
        return Node(self.s, self.s.wait(f"{what} did not appear", search, timeout), what, self.app)

    def has(self, role=None, name=None):
        try:
            self.find(role, name, timeout=0)
            return True
        except StepFailed:
            return False

    def extents(self):
        """(x, y, width, height) on the screen."""
        self.acc.clear_cache()
        e = self.acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x, e.y, e.width, e.height

    def text(self):
        """What the control shows: its text, else its name."""
        self.acc.clear_cache()
        try:
            t = self.acc.queryText()
            return t.getText(0, t.characterCount)
        except NotImplementedError:
            return self.acc.name

    def click(self, label=None, times=1):
        """A left click in the middle of the control, with the real mouse."""
        x, y, w, h = self.s.wait(f"{self.what} to be on the screen",
                                 lambda: self.showing() and (e := self.extents())[2] > 0 and e)
        label = label or f"click {plain(self.acc.name)}"  # the program may end on the click
        self.s.xdotool("mousemove", x + w // 2, y + h // 2, "click", "--repeat", times, "1")
        self.s.log(f"clicked {self.what}" + (f" {times} times" if times > 1 else ""))
        self.s.shot(label)
        return self

    def double_click(self, label=None):
        return self.click(label or f"double-click {plain(self.acc.name)}", times=2)

    def _window_id(self):
        """The X window of this top-level window, for giving it keyboard focus."""
        def search():
            r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.app.pid),
                                "--name", f"^{re.escape(self.name)}$"], env=self.s.env,
                               capture_output=True, text=True)
            ids = r.stdout.split()
            return ids[-1] if ids else None
        return self.s.wait(f"the X window of {self.what}", search)

    def focus(self):
        """Gives this top-level window the keyboard focus (there is no window manager)."""
        wid = self._window_id()
        self.s.xdotool("windowfocus", wid)
        # xdotool's own --sync waits without end when the focus does not move; poll instead.
        self.s.wait(f"keyboard focus in {self.what}", lambda: subprocess.run(
            ["xdotool", "getwindowfocus"], env=self.s.env, capture_output=True,
            text=True).stdout.strip() == wid)
        return self

    def press(self, *keys, label=None):
        """Presses keys ("ctrl+p", "Return", "Escape") in this top-level window."""
        self.focus()
        self.s.xdotool("key", "--clearmodifiers", *keys)
        self.s.log(f"pressed {' '.join(keys)} in {self.what}")
        self.s.shot(label or "press " + " ".join(keys))
        return self

    def type(self, text, label=None):
        """Types text into the focused control of this top-level window, key by key; a
        line break in the text is the Return key."""
        self.focus()
        # xdotool types a line feed as the Linefeed key, which no field takes as a line
        # break; a person presses Return.
        for n, line in enumerate(text.split("\n")):
            if n:
                self.s.xdotool("key", "--clearmodifiers", "Return")
            # A character outside the keyboard map is typed through a key that xdotool
            # maps for the moment; on a busy machine the program may read the key after
            # the map is restored, so such characters go one at a time, slowly.
            for run in re.findall(r"[\x20-\x7e]+|[^\x20-\x7e]", line):
                if run.isascii():
                    self.s.xdotool("type", "--delay", "5", "--", run)
                else:
                    self.s.xdotool("type", "--delay", "200", "--", run)
                    time.sleep(0.2)
        self.s.log(f"typed {text!r} in {self.what}")
        self.s.shot(label or "type")
        return self

    def items(self):
        """The names of the items this list, table or combo box holds, in order."""
        return [c.name for c in _children(self.acc) if c.getRoleName() != "list"] or \
            [i.name for c in _children(self.acc) for i in _children(c)]

    def _table(self):
        self.acc.clear_cache()
        try:
            return self.acc.queryTable()
        except NotImplementedError:
            self.s.fail(f"{self.what} is not a table")

    def columns(self):
        """The column names of this table (what a screen reader says for a cell's column)."""
        t = self._table()
        return [t.getColumnDescription(c) for c in range(t.nColumns)]

    def rows(self):
        """What the cells of this table show, row by row (a list of lists of texts)."""
        t = self._table()
        return [[t.getAccessibleAt(r, c).name for c in range(t.nColumns)]
                for r in range(t.nRows)]

    def cell(self, row, column=0):
        """One cell of this table, to click or read."""
        t = self._table()
        self.s.check(0 <= row < t.nRows and 0 <= column < t.nColumns,
                     f"{self.what} has no cell ({row}, {column}); it has {t.nRows} rows "
                     f"and {t.nColumns} columns")
        return Node(self.s, t.getAccessibleAt(row, column),
                    f"cell ({row}, {column}) of {self.what}", self.app)

    def wait_rows(self, rows, timeout=None):
        """Waits until this table shows exactly these rows (lists of cell texts)."""
        rows = [list(r) for r in rows]
        self.s.wait(lambda: f"{self.what} to show {rows}; it shows {self.rows()}",
                    lambda: self.rows() == rows, timeout)
        return self

    def set_text(self, text, label=None, typed=True):
        """Replaces a field's text. Typed (the default): as a person does, click into it,
        select all, type key by key, so the program sees each edit. Not typed: through the
        accessibility tree, as assistive software sets it; no key reaches the program, so
        no completion list pops up (and no modified flag may be set)."""
        label = label or f"type in {plain(self.acc.name)}"
        if typed:
            self.click(f"click {plain(self.acc.name)}")
            window = self.window()
            window.press("ctrl+a", "BackSpace", label="clear field")
            window.type(text, label=label)
        else:
            self.acc.queryEditableText().setTextContents(text)
            self.s.wait(f"{self.what} to show {text!r}", lambda: self.text() == text)
            self.s.log(f"set {self.what} to {text!r}")
            self.s.shot(label)
        return self

    def choose(self, item):
        """Opens a combo box and clicks one of its entries."""
        self.click(f"open {plain(self.acc.name)}")
        self.find("list item", item).click(f"choose {plain(item)}")
        return self

    def window(self):
        """The top-level window (frame, dialog, alert) that holds this control."""
        node = self.acc
        while node.parent is not None and node.parent.getRoleName() != "application":
            node = node.parent
        return Node(self.s, node, f"the window of {self.what}", self.app)

    def move(self, x, y):
        """Moves this top-level window as a person drags it (no window manager here, so
        the X server moves it) and waits until the program sees it there."""
        self.s.xdotool("windowmove", self._window_id(), x, y)
        self.s.wait(f"{self.what} at ({x}, {y})", lambda: self.extents()[:2] == (x, y))
        self.s.log(f"moved {self.what} to ({x}, {y})")
        self.s.shot(f"moved to {x} {y}")
        return self

    def menu(self, *path):
        """Chooses a menu item by its captions, as a person does with the mouse:
        menu("&File", "&Preferences...")."""
        node = self.find("menu bar")
        for caption in path:
            node = node.find("menu item", caption)
            node.click(f"menu {plain(caption)}")
        return self

    def gone(self, timeout=None):
        """Waits until this window is hidden or closed."""
        self.s.wait(f"{self.what} to close", lambda: not self.showing(), timeout)
        self.s.log(f"{self.what} closed")
        self.s.shot(f"closed {self.what.split(' of ')[0]}")
