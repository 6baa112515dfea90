"""Orders as mail delivers them: a mailbox imported at the desk, then decoded and answered."""

import configparser
import mailbox
import subprocess
import time
import textwrap
from email.message import EmailMessage
from email.policy import default as mail_policy
from email.utils import format_datetime, make_msgid
from datetime import datetime, timezone
from pathlib import Path

from desk_steps import read_prefs

import e2e
from e2e import choose_file, scenario
from orders import (card_vector, check_results, email_order_form, expected_reply, lines,
                    run_on_folder, set_boilerplate)
from products import KETTLE

CUSTOMERS = [
    # A long address: its "<ADD1>" line is 126 characters, which a mail client wraps.
    {"name": "Ada Quill", "company": "Quill & Daughters",
     "address": "The Old Granary Buildings, 12 Mill Road, Unit 4, Fairport", "city": "Fairport, NY 14450",
     "email": "ada@quill.example", "phone": "555-0199", "fax": "", "card": "4111111111111111",
     "expires": "08/29", "brand": "Visa"},
    {"name": "Zoë Marsh", "company": "Marsh & Finch Chandlers of the Western Isles", "address": "7 Quay Street", "city": "Portree, ME 04101",
     "email": "zoe@marsh.example", "phone": "555-0142", "fax": "555-0143",
     "card": "5500 0000 0000 0004", "expires": "11/28", "brand": "MasterCard"},
    {"name": "Ines Borg", "company": "Borg Boats", "address": "3 Pier Row", "city": "Oban, OR 97001",
     "email": "ines@borg.example", "phone": "555-0177", "fax": "", "card": "378282246310005",
     "expires": "02/30", "brand": "AmEx"},
]
DATE = datetime(2026, 12, 22, 12, 0, tzinfo=timezone.utc)


def hard_wrapped(text, width=72):
    """The text as a mail client hard-wraps it: at blanks, and long words (the tag lines)
    broken at the width."""
    out = []
    for line in text.split("\r\n"):
        out += textwrap.wrap(line, width, break_long_words=True, break_on_hyphens=False,
                             drop_whitespace=True, replace_whitespace=False) or [""]
    return "\n".join(out)


def message(customer, n):
    m = EmailMessage(policy=mail_policy)
    m["From"] = f"{customer['name']} <{customer['email']}>"
    m["To"] = KETTLE["email_address"]
    m["Date"] = format_datetime(DATE)
    m["Subject"] = f"Order for {KETTLE['product_name']}"
    m["Message-ID"] = make_msgid(f"order{n}", "mail.example")
    return m


def mailbox_of_orders(path):
    """An mbox of three orders, written by Python's own mail classes: the first pasted and
    hard-wrapped at 72, the second quoted-printable in UTF-8, the third as an attachment."""
    forms = [email_order_form(KETTLE, c, c["brand"], card_vector("", c["card"])) for c in CUSTOMERS]
    box = mailbox.mbox(str(path))
    first = message(CUSTOMERS[0], 1)
    first.set_content("Hello,\n\nmy order follows.\n\n" + hard_wrapped(forms[0].decode("cp1252")),
                      charset="us-ascii", cte="7bit")
    second = message(CUSTOMERS[1], 2)
    second.set_content(forms[1].decode("cp1252").replace("\r\n", "\n"), charset="utf-8",
                       cte="quoted-printable")
    third = message(CUSTOMERS[2], 3)
    third.set_content("My order is attached.\n")
    third.add_attachment(forms[2], maintype="text", subtype="plain", filename="KettleT.TXT")
    for m in (first, second, third):
        box.add(m)
    box.flush()
    box.close()
    return forms


def import_mailbox(s, desk, main, mbox, folder, counters, unread=()):
    """Runs File > Import Email Orders... on one mailbox; checks the results dialog."""
    main.menu("&File", "&Import Email Orders...")
    dialog = desk.window("Import Email Orders", role="dialog")
    boxes = dialog.find("list", "Messages from")
    if str(mbox) not in boxes.items():
        dialog.find("push button", "Add &Files...").click()
        choose_file(desk, "Select mailbox files or saved messages", mbox)
        s.wait("the mailbox in the list", lambda: str(mbox) in boxes.items())
    dialog.find("text", "Orders folder").set_text(str(folder))
    s.window_shot(dialog, "import")
    dialog.find("push button", "&Import").click()
    dialog.gone()
    results = desk.window("Import Results", role="dialog")
    shown = tuple(results.find("text", n).text()
                  for n in ("Messages read", "Orders imported", "Already imported", "Without an order",
                            "Not readable"))
    s.check(shown == counters, f"the import shows the counts {shown}, not {counters}")
    listed = results.find("list", "Not imported, and why").items()
    s.check(listed == list(unread), f"the import lists {listed}, not {list(unread)}")
    s.window_shot(results, "import-results")
    results.find("push button", "OK").click()
    results.gone()


@scenario
def mailbox_imported_decoded_replied(s):
    mail = s.home / "Mail"
    mail.mkdir()
    mbox = mail / "Inbox"
    forms = mailbox_of_orders(mbox)
    box_bytes = mbox.read_bytes()
    s.check(b"\n<ADD1>" in box_bytes and b"=\n" in box_bytes and b"Content-Disposition: attachment"
            in box_bytes, "the mailbox lacks a wrapped, a quoted-printable or an attached order")
    folder = s.home / "Orders"
    folder.mkdir()

    desk = s.start("orvandel")
    main = desk.window("Tessaline Orvandel", role="frame")
    import_mailbox(s, desk, main, mbox, folder, ("3", "3", "0", "0", "0"))
    stamp = DATE.astimezone().strftime("%Y%m%d")
    names = [f"KT-200-{stamp}.txt", f"KT-200-{stamp}-2.txt", f"KT-200-{stamp}-3.txt"]
    s.check(sorted(p.name for p in folder.iterdir()) == sorted(names),
            f"the orders folder holds {sorted(p.name for p in folder.iterdir())}, not {names}")
    imported = [(folder / n).read_bytes() for n in names]
    for form, got, c in zip(forms, imported, CUSTOMERS):
        head = f"From: {c['name']} <{c['email']}>\r\n".encode("cp1252")
        s.check(got.startswith(head), f"the imported order does not begin with {head!r}: {got[:80]!r}")
    s.check(imported[1].endswith(forms[1]), "the quoted-printable order is not its form, decoded")
    s.check(imported[2].endswith(b"\r\n\r\n" + forms[2]), "the attached order is not the attachment")

    # The imported files are ordinary order files: decoded, printed, answered.
    run_on_folder(s, desk, main, "Decode &Email Orders...", folder, ("3", "3", "3"))
    printing = desk.window("Print", role="dialog")
    printing.find("push button", "Cancel").click()
    printing.gone()
    for name, before, c in zip(names, imported, CUSTOMERS):
        decoded = (f"<CCLR> Decoded {c['brand'].upper()} number: {c['card']} X {c['expires']}\r\n"
                   .encode("cp1252"))
        got = (folder / name).read_bytes()
        s.check(got == before + decoded, f"{name} was not decoded to {decoded!r}: {got[-120:]!r}")
    log = lines((s.data / "emaillog.txt").read_bytes())
    s.check(len(log) == 3 and any(f"\t{CUSTOMERS[0]['address']}\t" in line for line in log),
            f"the e-mail log does not hold the wrapped order's whole address: {log}")

    boilerplate = s.home / "Reply.txt"
    boilerplate.write_bytes(b"Thank you for your order.\r\n")
    set_boilerplate(s, desk, main, boilerplate)
    run_on_folder(s, desk, main, "&Reply to Email Orders...", folder, ("3", "3", "3"))
    for name, before, c in zip(names, imported, CUSTOMERS):
        got = (folder / name).read_bytes()
        s.check(got == expected_reply(boilerplate.read_bytes(), before),
                f"{name} is not the reply:\n{got!r}")
        s.check(f">From: {c['name']} <{c['email']}>\r\n".encode("cp1252") in got,
                f"the reply in {name} does not say whom it answers")

    # The same mailbox again: nothing new, and the mailbox itself was never changed.
    import_mailbox(s, desk, main, mbox, folder, ("3", "0", "3", "0", "0"))
    s.check(sorted(p.name for p in folder.iterdir()) == sorted(names), "the second import wrote files")
    s.check(mbox.read_bytes() == box_bytes, "the import changed the mailbox")
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)


@scenario
def morning_by_keyboard_alone(s):
    """The publisher's morning without a mouse: the night's mail imported, the orders
    decoded and printed to PDF, and answered with the desk's own boilerplate; every command
    and button reached by its access key, a path given as a screen reader's user gives it."""
    mail = s.home / "Mail"
    mail.mkdir()
    mbox = mail / "Inbox"
    mailbox_of_orders(mbox)

    desk = s.start("orvandel")
    main = desk.window("Tessaline Orvandel", role="frame")

    def by_keys(*steps):
        """A menu command by its access keys, in the window once it is the active one (as a
        person waits for it), each key once the menu the one before opened is shown."""
        main.focus()
        s.wait("the main window to be active", lambda: "active" in main.states())
        for key, shown in steps:
            # A key the desk did not see, as on a busy machine, is pressed again, as a
            # person would who sees no menu open.
            def opened():
                return e2e._search(main.acc, "menu item", shown, True) is not None
            for _ in range(3):
                main.press(key, label=f"press {key}")
                deadline = time.monotonic() + 3
                while shown and not opened() and time.monotonic() < deadline:
                    time.sleep(0.1)
                if not shown or opened():
                    break
            if shown:
                main.find("menu item", shown)

    by_keys(("alt+f", "&Import Email Orders..."), ("i", None))
    dialog = desk.window("Import Email Orders", role="dialog")
    orders = Path(dialog.find("text", "Orders folder").text())
    s.check(orders.name == "Orders" and (orders.parent / "product.dat").is_file(),
            f"the orders folder starts at {orders}, not the data folder's Orders")
    dialog.press("alt+f", label="Add Files")
    files = desk.window("Select mailbox files or saved messages", role="dialog")
    # It opens where the mail program keeps its mailboxes: the name alone is enough.
    files.find("text", "File name:").set_text("Inbox", typed=False)
    files.press("Return", label="open Inbox")
    files.gone()
    boxes = dialog.find("list", "Messages from")
    s.wait("the mailbox in the list", lambda: boxes.items() == [str(mbox)])
    dialog.press("alt+i", label="Import")
    dialog.gone()
    results = desk.window("Import Results", role="dialog")
    shown = tuple(results.find("text", n).text()
                  for n in ("Messages read", "Orders imported", "Without an order", "Not readable"))
    s.check(shown == ("3", "3", "0", "0"), f"the import shows {shown}")
    results.press("Return", label="OK")
    results.gone()

    # Decode: File, Decode Email Orders, Directory; the chooser opens on the orders.
    by_keys(("alt+f", "Decode &Email Orders..."), ("e", "&Directory..."), ("d", None))
    chooser = desk.window("Choose a Directory containing Email orders", role="dialog")
    s.check(chooser.find("text", "Folder").text() == str(orders),
            f"the folder chooser shows {chooser.find('text', 'Folder').text()}, not {orders}")
    chooser.press("alt+o", label="OK")
    chooser.gone()
    stats = desk.window("Email Results", role="dialog")
    shown = tuple(stats.find("text", n).text().strip()
                  for n in ("Files Examined", "Email files", "Files Processed"))
    s.check(shown == ("3", "3", "3"), f"the decode run shows {shown}")
    stats.press("Return", label="OK")
    stats.gone()
    printing = desk.window("Print", role="dialog")
    printer = printing.find("combo box", "Name:")
    s.check(printer.name == "Print to File (PDF)", f"the printer offered is {printer.name!r}")
    pdf = s.home / "morning.pdf"
    printing.find("text", "Output file:").set_text(str(pdf), typed=False)
    printing.press("Return", label="Print")
    printing.gone()
    s.wait("the PDF", lambda: pdf.exists() and pdf.stat().st_size > 0)
    text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True,
                          timeout=20).stdout
    joined = "".join(text.split())
    for c in CUSTOMERS:
        decoded = f"<CCLR>Decoded{c['brand'].upper()}number:{c['card'].replace(' ', '')}X{c['expires']}"
        s.check(decoded in joined, f"the PDF lacks {decoded!r}")

    # Reply: the desk's own boilerplate is chosen already.
    by_keys(("alt+f", "&Reply to Email Orders..."), ("r", "&Directory..."), ("d", None))
    chooser = desk.window("Choose a Directory containing Email orders", role="dialog")
    chooser.press("alt+o", label="OK")
    chooser.gone()
    stats = desk.window("Email Results", role="dialog")
    shown = tuple(stats.find("text", n).text().strip()
                  for n in ("Files Examined", "Email files", "Files Processed"))
    s.check(shown == ("3", "3", "3"), f"the reply run shows {shown}")
    stats.press("Return", label="OK")
    stats.gone()
    send = desk.window("Send Replies", role="dialog")
    send.press("Escape", label="Close")
    send.gone()
    by_keys(("alt+f", "E&xit"), ("x", None))
    desk.exit_code(expect=0)

    prefs = read_prefs(s)
    boilerplate = Path(prefs.get("email"))
    s.check(boilerplate.read_bytes().startswith(b"Thank you for your order.\r\n"),
            f"the chosen boilerplate {boilerplate} is not the desk's own")
    for answered in orders.iterdir():
        s.check(answered.read_bytes().startswith(boilerplate.read_bytes() + b"\r\n" + b"-" * 62),
                f"{answered.name} is not answered with the desk's boilerplate")
    ini = configparser.ConfigParser()
    ini.optionxform = str
    ini.read_string((s.config / "orvandel.ini").read_bytes().decode("cp1252"))
    kept = (ini.get("Import", "Mailbox1", fallback=None), ini.get("Import", "Orders", fallback=None))
    s.check(kept == (str(mbox), str(orders)), f"the settings keep the import's choice as {kept}")
