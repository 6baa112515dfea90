"""The publisher's side of an order's road: the desk decodes, prints and answers saved orders."""

import subprocess
import time
from pathlib import Path

from e2e import choose_file

SEPARATOR = "Please Do Not Change Anything Below This Line"
CARD_VECTORS = Path(__file__).resolve().parents[1] / "data" / "card_vectors.txt"


def lines(data):
    """A text file's lines, without their CR LF ends."""
    text = data.decode("cp1252")
    return text.split("\r\n")[:-1] if text.endswith("\r\n") else text.split("\r\n")


def set_boilerplate(s, desk, main, boilerplate):
    """Chooses the reply boilerplate in the preferences dialog and saves it."""
    main.menu("&File", "&Preferences...")
    prefs = desk.window("Preferences", role="dialog")
    prefs.find("push button", "Email reply boilerplate...").click()
    choose_file(desk, "Select a boilerplate file to include in email replies", boilerplate)
    prefs.find("push button", "&Save").click()
    prefs.gone()


def select_folder_entry(s, folders, name):
    """Selects one entry of the folder list by keyboard (Home, then Down), as a person does
    in a long list: the list scrolls along, so an entry below the visible rows is reached."""
    names = [i.strip() for i in folders.items()]
    s.check(name in names, f"the folder list lacks {name!r}: {names}")
    folders.find("list item").click(f"into the folder list")
    folders.window().press("Home", *["Down"] * names.index(name), label=f"select {name}")


def choose_folder(s, desk, command, folder):
    """Chooses a folder in the folder chooser of "Decode/Reply ... / Directory...": from the
    folder it shows, up to the nearest entry on the way, then down, each step by keyboard."""
    chooser = desk.window("Choose a Directory containing Email orders", role="dialog")
    folders = chooser.find("list", "Folders")
    current = [i.strip() for i in folders.items()]
    parts = folder.parts[1:]
    # The deepest part of the way that the list shows already; from the root otherwise.
    start = max((n for n, part in enumerate(parts) if part in current), default=-1)
    for n, part in enumerate(parts[start:-1] if start >= 0 else parts[:-1]):
        select_folder_entry(s, folders, part)
        folders.window().press("Return", label=f"open {part}")
        nxt = parts[(start if start >= 0 else 0) + n + 1]
        s.wait(f"the folder list to open {part}",
               lambda: nxt in [i.strip() for i in folders.items()])
    select_folder_entry(s, folders, parts[-1])
    chooser.find("push button", "OK").click()
    chooser.gone()


def run_on_folder(s, desk, main, command, folder, counters):
    """Runs "Decode/Reply ... / Directory..." on a folder; checks the run results dialog."""
    main.menu("&File", command, "Directory...")
    choose_folder(s, desk, command, folder)
    check_results(s, desk, command, counters)
    if "Reply" in command and counters[2] != "0":
        close_send_window(s, desk)


def close_send_window(s, desk):
    """The Send Replies window that follows a reply run: seen, then closed unsent."""
    send = desk.window("Send Replies", role="dialog")
    s.window_shot(send, "send")
    send.press("Escape", label="Close")
    send.gone()


def check_results(s, desk, command, counters):
    """Reads the run results dialog's counters and closes it."""
    results = desk.window("Email Results", role="dialog")
    shown = tuple(results.find("text", n).text().strip()
                  for n in ("Files Examined", "Email files", "Files Processed"))
    s.check(shown == counters, f"{command} shows the counters {shown}, not {counters}")
    s.window_shot(results, "results")
    results.find("push button", "OK").click()
    results.gone()


def print_to_pdf(s, desk, pdf, expect_text):
    """Confirms the print dialog with "Print to File (PDF)"; waits for the PDF's text."""
    dialog = desk.window("Print", role="dialog")
    printer = dialog.find("combo box", "Name:")
    if printer.name != "Print to File (PDF)":
        printer.choose("Print to File (PDF)")
    dialog.find("text", "Output file:").set_text(str(pdf), typed=False)
    dialog.find("push button", "Print").click()
    dialog.gone()

    def text():
        if not pdf.exists():
            return None
        done = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True,
                              text=True, timeout=20)
        return done.stdout if done.returncode == 0 and expect_text in done.stdout else None
    return s.wait(f"the printed PDF {pdf} to hold {expect_text!r}", text)


def expected_reply(boilerplate, order):
    """The reply a reply job writes over an order file (bytes)."""
    quoted = []
    for line in lines(order):
        if SEPARATOR in line or len(quoted) == 20:
            break
        quoted.append((">" + line)[:79])
    out = lines(boilerplate) + ["", "-" * 62, ""] + quoted
    return "".join(l + "\r\n" for l in out).encode("cp1252")


def check_log(s, log, fields):
    """The e-mail log holds one line: today's date, a tab, then these fields."""
    s.check(log.is_file(), f"the decode run wrote no e-mail log {log}")
    got = lines(log.read_bytes())
    s.check(len(got) == 1, f"{log} holds {len(got)} lines, not one: {got}")
    date, _, rest = got[0].partition("\t")
    s.check(rest == "\t".join(fields), f"the log line reads {rest!r} after the date, "
                                        f"expected {chr(9).join(fields)!r}")
    day = time.localtime().tm_mday
    s.check(str(day) in date, f"the log line's date {date!r} is not today's")


def decode_print_reply(s, desk, main, folder, order_name, decoded_line, log_fields):
    """The desk's part of the road: decode the folder, print, reply; checks every file."""
    order = folder / order_name
    before = order.read_bytes()
    run_on_folder(s, desk, main, "Decode &Email Orders...", folder, ("2", "1", "1"))
    text = print_to_pdf(s, desk, s.home / "orders.pdf", decoded_line)
    s.check("<QVOF>" in text, "the printed orders lack the order form's tagged section")

    decoded = order.read_bytes()
    s.check(decoded == before + decoded_line.encode("cp1252") + b"\r\n",
            f"decoding did not append just {decoded_line!r} to {order}:\n{decoded[-200:]!r}")
    check_log(s, s.data / "emaillog.txt", log_fields)

    boilerplate = s.home / "Reply.txt"
    boilerplate.write_bytes(b"Thank you for your order.\r\nYour key follows by return.\r\n")
    set_boilerplate(s, desk, main, boilerplate)
    run_on_folder(s, desk, main, "&Reply to Email Orders...", folder, ("2", "1", "1"))
    want = expected_reply(boilerplate.read_bytes(), before)
    got = order.read_bytes()
    s.check(got == want, f"the order file is not the reply:\n{got!r}\nexpected\n{want!r}")
    s.check(len(lines((s.data / "emaillog.txt").read_bytes())) == 1,
            "the reply run wrote to the e-mail log")


def hexed(text):
    return "".join(f"{b:02X}" for b in text.encode("cp1252"))


CARD_LABELS = {"Visa": "VISA", "MasterCard": "MASTERCARD", "AmEx": "AMEX", "Discover": "DISCOVER"}


def card_vector(key, number):
    """The "<CCNO>" value of a card number under a key text, from the shared card vectors
    both programs are tested against."""
    for line in CARD_VECTORS.read_bytes().decode("cp1252").splitlines():
        if line and not line.startswith("#"):
            fields = line.split("\t")
            if fields[:2] == [key, number]:
                return fields[2]
    raise LookupError(f"no card vector for {number!r} under the key {key!r} in {CARD_VECTORS}")


def email_order_form(product, customer, brand, ccno):
    """The bytes of the order form file an unlocker writes for an e-mail order: the letter,
    the separator and the tagged section. `ccno` is the enciphered card number's hex form
    (from the shared card vectors); `brand` None is a free product's order, without a card."""
    c = customer
    rule = " -" + "  -" * 20
    letter = [f"Email this order to: {product['email_address']}"]
    if "phone" in product["order_methods"].split():
        letter.append(f"Or call us at: {product['voice_phone']}")
    price = f" for just ${product['price'].replace(' ', '')}" if brand else " for free."
    letter += [rule, f"I wish to order {product['product_name']}{price}", "", c["name"]]
    if c["company"]:
        letter.append(c["company"])
    letter += c["address"].split("\n")
    letter += [c["city"], c["email"], f"{c['phone']} (Voice)"]
    if c["fax"]:
        letter.append(f"{c['fax']} (Fax)")
    if brand:
        letter.append(f"{CARD_LABELS[brand]}: (Encypted for your safety) ")
    tags = [" - - - - Please Do Not Change Anything Below This Line - - - - ", "", "<QVOF>",
            "<PLAT>" + hexed("WIN3X"), ""]
    for tag, value in (("NAMA", c["name"]), ("COMP", c["company"]),
                       ("ADD1", c["address"].replace("\n", "\r\n")), ("CITA", c["city"]),
                       ("EML1", c["email"]), ("PHN1", c["phone"]), ("FAX1", c["fax"]),
                       ("QSKU", product["product_code"])):
        tags.append(f"<{tag}>" + hexed(value))
    if brand:
        tags += ["<CTYP>" + hexed(CARD_LABELS[brand]), "<CCNO>" + ccno, "<CEXP>" + hexed(c["expires"])]
    else:
        tags.append("<CCLR>")
    return "".join(line + "\r\n" for line in letter + tags).encode("cp1252")
