"""Unlock now: the demonstration unlocker installs its product where the customer put it."""

import datetime
import os
import re
import shutil

from e2e import scenario

CAPTION = "Unlock Tide Table for just $19.95"


def packed_items(s, unlocker):
    """The payload's items as unlocker-pack lists them: (kind, size, date and time, name)."""
    listing = s.run("unlocker-pack", "list", "--max-text-size", "1024", unlocker).stdout
    return [m.groups() for m in re.finditer(
        r"^\s+(file|folder)\s+(\d+)\s+(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)\s+(\S.*)$",
        listing, re.M)]


@scenario
def unlock_now_installs_the_product(s):
    folder = s.home / "Downloads" / "tide-table"
    folder.mkdir(parents=True)
    unlocker = folder / "unlocker"
    shutil.copy2(s.programs["unlocker"], unlocker)
    items = packed_items(s, unlocker)
    s.check(items and items[0][3] == "tides", f"unlocker-pack lists the items {items}")

    app = s.start(unlocker, cwd=folder)
    main = app.window(CAPTION, role="dialog")
    s.window_shot(main, "unlocker")
    main.find("push button", "Unlock &Now...").click()
    # (The progress window lives a few milliseconds for this small product.)
    question = app.window("Run Options", role="alert")
    question.find("label", "Would you like to run Tide Table now?")
    question.find("push button", "&No").click()
    done = app.window("Unlocker Message", role="alert")
    done.find("label", "Tide Table was successfully unlocked!\nIt can be found in "
                       f"{folder / 'tides'}")
    done.find("push button", "OK").click()
    app.exit_code(expect=0)

    # Every item is there, with the date and time it was packed with; nothing else.
    for kind, size, stamp, name in items:
        path = folder / name.lstrip("\\").replace("\\", "/")
        if kind == "folder":
            s.check(path.is_dir(), f"the folder {path} was not made")
            continue
        s.check(path.is_file() and path.stat().st_size == int(size),
                f"{path} is missing or not {size} bytes")
        when = datetime.datetime.fromtimestamp(path.stat().st_mtime).strftime("%Y-%m-%d %H:%M:%S")
        s.check(when == stamp, f"{path} is dated {when}, not {stamp}")
    s.check(os.access(folder / "tides", os.X_OK), "the program tides is not executable")
    installed = sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))
    # Beside the product, the manifest of what was made, for its removal.
    expected = sorted(["unlocker", ".unlocker-TIDE-10.manifest"] +
                      [n.lstrip("\\").replace("\\", "/") for _, _, _, n in items])
    s.check(installed == expected, f"the folder holds {installed}, not {expected}")
    s.check(not (s.home / "tides.log").exists(), "the product ran although No was answered")

    # Started again, the unlocker finds its product there and writes nothing.
    before = {p: p.stat().st_mtime for p in folder.rglob("*")}
    again = s.start(unlocker, cwd=folder)
    again.window(CAPTION, role="dialog").find("push button", "Unlock &Now...").click()
    box = again.window("Unlocker Message", role="alert")
    box.find("label", "Tide Table has already been unlocked!\nIt can be found in "
                      f"{folder / 'tides'}")
    box.find("push button", "OK").click()
    again.exit_code(expect=0)  # no "Sorry" after the product was found in place
    s.check({p: p.stat().st_mtime for p in folder.rglob("*")} == before,
            "the second attempt changed the installed files")
