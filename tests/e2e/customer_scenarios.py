"""The customer's unlocker as today's installers behave: it asks before replacing a file,
lands in the applications menu and removes the product again."""

import subprocess

from e2e import scenario
from products import KETTLE, pack_unlocker

CAPTION = "Unlock Kettle Timer for just $24.50"
FILES = {"kettle": b"#!/bin/sh\necho kettle\n", "notes.txt": b"The product's notes.\r\n",
         "docs/readme.txt": b"Read me.\r\n"}


@scenario
def kept_then_replaced_added_to_the_menu_and_removed(s):
    unlocker = pack_unlocker(s, files=FILES)
    folder = unlocker.parent
    (folder / "notes.txt").write_bytes(b"My own notes.\n")
    entry = s.home / ".local/share/applications/unlocker-KT-200.desktop"

    # The customer keeps their file: No, the default, by Enter.
    app = s.start(unlocker, cwd=folder)
    main = app.window(CAPTION, role="dialog")
    main.find("push button", "Unlock &Now...").click()
    question = app.window("Unlocker Message", role="alert")
    question.find("label", f"These files in {folder} would be replaced:\nnotes.txt\nReplace them?")
    s.window_shot(question, "replace-question")
    question.press("Return", label="No, the default")
    question.gone()
    s.check((folder / "notes.txt").read_bytes() == b"My own notes.\n", "the customer's notes changed")
    s.check(sorted(p.name for p in folder.iterdir()) == ["notes.txt", "unlocker"],
            f"No left {sorted(p.name for p in folder.iterdir())}")

    # Asked again, Yes; the product by its name in the run question; into the menu.
    main.find("push button", "Unlock &Now...").click()
    question = app.window("Unlocker Message", role="alert")
    question.find("push button", "&Yes").click()
    run = app.window("Run Options", role="alert")
    run.find("label", "Would you like to run Kettle Timer now?")
    run.find("push button", "&No").click()
    done = app.window("Unlocker Message", role="alert")
    done.find("label", f"Kettle Timer was successfully unlocked!\nIt can be found in {folder / 'kettle'}")
    menu = done.find("check box", "&Add Kettle Timer to the applications menu")
    s.check("checked" in menu.states(), "the menu offer is not ticked at first")
    s.window_shot(done, "unlocked-menu-offer")
    done.find("push button", "OK").click()
    app.exit_code(expect=0)
    s.check((folder / "notes.txt").read_bytes() == FILES["notes.txt"], "notes.txt was not replaced")
    s.check(entry.is_file(), f"no menu entry {entry}")
    text = entry.read_text(encoding="utf-8")
    s.check(f'\nExec="{folder / "kettle"}"\n' in text and "\nName=Kettle Timer\n" in text,
            f"the menu entry reads {text!r}")
    valid = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
    s.check(valid.returncode == 0 and not valid.stdout.strip(),
            f"desktop-file-validate: {valid.stdout}{valid.stderr}")
    icon = s.home / ".local/share/icons/hicolor/128x128/apps/unlocker-KT-200.png"
    s.check(icon.is_file() and icon.read_bytes()[:4] == b"\x89PNG", f"no icon {icon}")

    # Started again, the unlocker finds its product and removes it.
    again = s.start(unlocker, cwd=folder)
    again.window(CAPTION, role="dialog").find("push button", "Unlock &Now...").click()
    box = again.window("Unlocker Message", role="alert")
    box.find("label", f"Kettle Timer has already been unlocked!\nIt can be found in {folder / 'kettle'}")
    s.window_shot(box, "already-unlocked-remove")
    box.find("push button", "&Remove").click()
    removed = again.window("Unlocker Message", role="alert", holding=("label", "Kettle Timer was removed."))
    removed.find("push button", "OK").click()
    again.exit_code(expect=0)
    left = sorted(p.name for p in folder.iterdir())
    s.check(left == ["unlocker"], f"the removal left {left}")
    s.check(not entry.exists() and not icon.exists(), "the menu entry or its icon stayed")
