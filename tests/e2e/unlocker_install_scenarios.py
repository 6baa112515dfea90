"""Installing the demonstration product as a customer does: the unlocker copied into a
fresh folder, started there, "Unlock Now..." pressed."""

import os
import shutil
import subprocess
from pathlib import Path

from e2e import scenario

CAPTION = "Unlock Tide Table for just $19.95"


def unlocker_in(s, folder):
    folder.mkdir(parents=True)
    shutil.copy2(s.programs["unlocker"], folder / "unlocker")
    return folder / "unlocker"


@scenario
def demonstration_installed_and_run(s):
    folder = s.home / "Downloads"
    unlocker = unlocker_in(s, folder)
    app = s.start(str(unlocker), cwd=folder)
    main = app.window(CAPTION, role="dialog")
    main.find("push button", "Unlock &Now...").click()
    question = app.window("Run Options", role="alert")
    s.check(question.has("label", "Would you like to run Tide Table now?"), "no run question")
    question.find("push button", "&Yes").click()
    done = app.window("Unlocker Message", role="alert")
    s.check(done.has("label", f"Tide Table was successfully unlocked!\nIt can be found in "
                              f"{folder / 'tides'}"), "no success message")
    done.find("push button", "OK").click()
    app.exit_code(expect=0)
    for name in ["tides", "charts/harbour.txt", "charts/estuary.txt", "docs/readme.txt"]:
        s.check((folder / name).is_file(), f"{name} was not installed")
    s.check((folder / "tides").stat().st_mode & 0o111, "tides is not executable")
    # The installed program runs on its own, from the installed folder: its window shows
    # the harbour's chart, read from beside it.
    wid = s.wait("the Tide Table window", lambda: _visible_window("Tide Table - harbour", s))
    pid = int(subprocess.run(["xdotool", "getwindowpid", wid], env=s.env, check=True,
                             capture_output=True, text=True).stdout.strip())
    exe = os.readlink(f"/proc/{pid}/exe")
    s.check(Path(exe) == folder / "tides", f"the window belongs to {exe}")
    s.shot("tide table")
    s.xdotool("windowfocus", wid)
    s.xdotool("key", "--clearmodifiers", "ctrl+q")
    s.wait("the Tide Table to close", lambda: not Path(f"/proc/{pid}").exists() or
           Path(f"/proc/{pid}/stat").read_text().split()[2] == "Z")


def _visible_window(name, s):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{name}$"],
                           env=s.env, capture_output=True, text=True).stdout.split()
    return found[-1] if found else None


@scenario
def second_attempt_finds_it_unlocked(s):
    folder = s.home / "Apps"
    unlocker = unlocker_in(s, folder)
    (folder / "tides").write_text("installed before\n")
    app = s.start(str(unlocker), cwd=folder)
    app.window(CAPTION, role="dialog").find("push button", "Unlock &Now...").click()
    box = app.window("Unlocker Message", role="alert")
    s.check(box.has("label", f"Tide Table has already been unlocked!\nIt can be found in "
                             f"{folder / 'tides'}"), "no already-unlocked message")
    box.find("push button", "OK").click()
    # The product is there: no "Sorry" follows, the unlocker just ends.
    app.exit_code(expect=0)
    s.check((folder / "tides").read_text() == "installed before\n", "the earlier file changed")
    s.check(not (folder / "charts").exists(), "something was written")
