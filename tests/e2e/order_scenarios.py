"""The road of one order, from the customer's unlocker to the publisher's reply."""

from pathlib import Path

import e2e
from e2e import choose_file, scenario
from orders import (card_vector, check_log, check_results, choose_folder, decode_print_reply,
                    email_order_form, expected_reply, lines, run_on_folder, set_boilerplate)
from products import KETTLE, pack_unlocker

REPO = Path(__file__).resolve().parents[2]
UNLOCK_CAPTION = "Unlock Kettle Timer for just $24.50"
CARD_KEY = "Harbour Lane Software 2026"


def keyed_unlocker(s):
    """The paid product packed with the publisher's own card key: the product, the unlocker."""
    product = dict(KETTLE, card_key=CARD_KEY)
    return product, pack_unlocker(s, product=product)


@scenario
def saved_order_decoded_printed_replied(s):
    # An order e-mailed by a customer and saved by the publisher, beside another text file.
    folder = s.home / "Orders"
    folder.mkdir()
    (folder / "ORDER.TXT").write_bytes((REPO / "fuzz/seeds/email/order.txt").read_bytes())
    (folder / "notes.txt").write_bytes(b"Call the printer on Monday.\r\n")

    desk = s.start("orvandel")
    main = desk.window("Tessaline Orvandel", role="frame")
    decode_print_reply(
        s, desk, main, folder, "ORDER.TXT",
        "<CCLR> Decoded VISA number: 4111111111111111 X 08/29",
        ["Ada Quill", "Quill & Daughters", "12 Mill Road, Unit 4", "Fairport, NY 14450",
         "ada@quill.example", "555-0199", "", "TT-200"])
    s.check((folder / "notes.txt").read_bytes() == b"Call the printer on Monday.\r\n",
            "the desk changed the text file that is no order")
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)


@scenario
def order_taken_mailed_decoded_replied(s):
    # The publisher packs a paid product with its own card key and sets that key at the desk.
    product, unlocker = keyed_unlocker(s)
    s.config.mkdir(parents=True, exist_ok=True)
    (s.config / "orvandel.ini").write_bytes(f"[Prefs]\r\nCardKey={CARD_KEY}\r\n".encode("cp1252"))

    # The customer orders by e-mail, paying by the second card on offer.
    customer = {"name": "Zoë Marsh", "company": "Marsh & Finch", "address": "7 Quay Street\nFlat 2",
                "city": "Portree, ME 04101", "email": "zoe@marsh.example", "phone": "555-0142",
                "fax": "555-0143", "card": "5105105105105100", "expires": "11/28"}
    app = s.start(unlocker, cwd=unlocker.parent)
    main = app.window(UNLOCK_CAPTION, role="dialog")
    main.find("push button", "Unlock &Later...").click()
    form = app.window(UNLOCK_CAPTION, role="dialog", holding=("push button", "Email Order"))
    form.find("label", "Please complete and send this form to Harrow Lane Software,")
    cards = form.find("list", "Card type")
    s.check(cards.items() == ["Visa", "MasterCard"], f"the card list offers {cards.items()}")
    for name, value in (("Your Name", "name"), ("Company", "company"), ("Address", "address"),
                        ("City, State, ZIP", "city"), ("Email address", "email"),
                        ("Daytime phone", "phone"), ("Fax", "fax"),
                        ("Card number", "card"), ("Expires", "expires")):
        field = form.find("text", name)
        field.set_text(customer[value])
        shown = field.text().replace("\u2029", "\n")  # a paragraph break, for the address
        s.check(shown == customer[value], f"the field {name} shows {shown!r}")
    cards.find("list item", "MasterCard").click()
    s.window_shot(form, "order-form")
    form.find("push button", "Email Order").click()

    status = app.window("Unlocker Order Status", role="alert")
    order = s.home / "KettleT.TXT"
    status.find("label", f"The order form has been saved as {order}.\n"
                         "Please paste the form's text into an email and send it to us.")
    status.find("push button", "OK").click()
    app.exit_code(expect=0)

    s.check(order.is_file(), f"no order form {order}; the home holds "
                             f"{sorted(p.name for p in s.home.iterdir())}")
    want = email_order_form(product, customer, "MasterCard", card_vector(CARD_KEY, customer["card"]))
    got = order.read_bytes()
    s.check(got == want, f"the order form is not as expected:\n{got!r}\nexpected\n{want!r}")
    s.check(order.stat().st_mode & 0o777 == 0o600, "the order form is readable by others")

    # The publisher saves the e-mailed order in a folder beside another text file.
    folder = s.home / "Orders"
    folder.mkdir()
    order.rename(folder / order.name)
    (folder / "notes.txt").write_bytes(b"Call the printer on Monday.\r\n")

    desk = s.start("orvandel")
    desk_main = desk.window("Tessaline Orvandel", role="frame")
    decode_print_reply(
        s, desk, desk_main, folder, order.name,
        f"<CCLR> Decoded MASTERCARD number: {customer['card']} X {customer['expires']}",
        [customer["name"], customer["company"], customer["address"].replace("\n", ", "),
         customer["city"], customer["email"], customer["phone"], customer["fax"],
         product["product_code"]])
    desk_main.menu("&File", "E&xit")
    desk.exit_code(expect=0)
    ini = (s.config / "orvandel.ini").read_bytes().decode("cp1252")
    s.check(f"CardKey={CARD_KEY}" in ini.splitlines(), f"the desk lost its card key:\n{ini}")


@scenario
def free_order_taken_decoded_replied(s):
    # The publisher packs the product at the price "0"; the packer says it is free to order.
    said = []
    product = dict(KETTLE, price="0")
    unlocker = pack_unlocker(s, product=product, said=said)
    s.check("is free to the unlocker" in said[0], f"the packer did not say the price is free: {said[0]!r}")

    # The customer orders by e-mail; the form asks for no card.
    customer = {"name": "Jörg Hafner", "company": "", "address": "Hafenstraße 12\n3. OG",
                "city": "20459 Hamburg", "email": "joerg@hafner.example", "phone": "040 555 0170",
                "fax": ""}
    caption = "Unlock Kettle Timer for free!"
    app = s.start(unlocker, cwd=unlocker.parent)
    main = app.window(caption, role="dialog")
    main.find("push button", "Unlock &Later...").click()
    form = app.window(caption, role="dialog", holding=("push button", "Email Order"))
    for name, value in (("Your Name", "name"), ("Address", "address"), ("City, State, ZIP", "city"),
                        ("Email address", "email"), ("Daytime phone", "phone")):
        form.find("text", name).set_text(customer[value])
    s.window_shot(form, "free-order-form")
    form.find("push button", "Email Order").click()
    status = app.window("Unlocker Order Status", role="alert")
    status.find("push button", "OK").click()
    app.exit_code(expect=0)

    order = s.home / "KettleT.TXT"
    want = email_order_form(product, customer, None, None)
    got = order.read_bytes()
    s.check(got == want, f"the free order form is not as expected:\n{got!r}\nexpected\n{want!r}")

    # At the desk the order is born decoded: logged, not changed, nothing to print, answered.
    folder = s.home / "Orders"
    folder.mkdir()
    order.rename(folder / order.name)
    order = folder / order.name
    desk = s.start("orvandel")
    desk_main = desk.window("Tessaline Orvandel", role="frame")
    run_on_folder(s, desk, desk_main, "Decode &Email Orders...", folder, ("1", "1", "0"))
    s.check(order.read_bytes() == want, "decoding changed the free order")
    check_log(s, s.config / "orvandel" / "emaillog.txt",
              [customer["name"], "", "Hafenstraße 12, 3. OG", customer["city"], customer["email"],
               customer["phone"], "", product["product_code"]])
    boilerplate = s.home / "Reply.txt"
    boilerplate.write_text("Danke für Ihre Bestellung — der Schlüssel folgt.\n", encoding="utf-8")
    set_boilerplate(s, desk, desk_main, boilerplate)
    run_on_folder(s, desk, desk_main, "&Reply to Email Orders...", folder, ("1", "1", "1"))
    reply = expected_reply(boilerplate.read_text(encoding="utf-8").replace("\n", "\r\n").encode("cp1252"), want)
    got = order.read_bytes()
    s.check(got == reply, f"the order file is not the reply:\n{got!r}\nexpected\n{reply!r}")
    desk_main.menu("&File", "E&xit")
    desk.exit_code(expect=0)


@scenario
def sealed_order_decoded_then_unread_without_its_key(s):
    # The publisher makes a key pair at the desk and copies its public key from the dialog.
    desk = s.start("orvandel")
    main = desk.window("Tessaline Orvandel", role="frame")
    main.menu("&File", "Card &Keys...")
    keys = desk.window("Card Keys", role="dialog")
    keys.find("push button", "&New Key Pair...").click()
    ask = desk.window("New Key Pair", role="dialog")
    ask.type("Kettle Timer 2027")
    ask.press("Return")
    ask.gone()
    # The desk says where the key file is and offers to keep a copy elsewhere.
    backup = desk.window("Back Up the Key File", role="alert")
    s.window_shot(backup, "key-backup")
    backup.find("push button", "&Save a Copy...").click()
    copy = s.home / "orvandel-keys-copy"
    choose_file(desk, "Save a copy of the key file", copy)
    saved = desk.window("Orvandel", role="alert")
    saved.find("label", f"A copy of the key file was saved as {copy}.")
    saved.find("push button", "OK").click()
    saved.gone()
    s.check(copy.read_bytes() == (s.config / "orvandel.keys").read_bytes(),
            "the copy of the key file is not the key file")
    s.check(copy.stat().st_mode & 0o777 == 0o600, f"the copy of the key file has mode {copy.stat().st_mode & 0o777:o}")
    public = keys.find("text", "Public key")
    s.wait("the new pair's public key", lambda: len(public.text()) == 64)
    public_key = public.text()
    s.window_shot(keys, "card-keys")
    key_file = (s.config / "orvandel.keys").read_text()
    s.check(key_file.startswith(public_key + " ") and key_file.rstrip().endswith(" Kettle Timer 2027"),
            f"orvandel.keys does not hold the pair shown: {key_file!r}")
    secret = bytes.fromhex(key_file.split()[1])
    keys.find("push button", "Close").click()
    keys.gone()

    # It goes into the product file; the packed unlocker carries the public key alone.
    product = dict(KETTLE, card_public_key=public_key)
    unlocker = pack_unlocker(s, product=product)
    packed = unlocker.read_bytes()
    s.check(secret not in packed and secret.hex().encode() not in packed,
            "the packed unlocker holds the secret key")
    s.check(bytes.fromhex(public_key) in packed, "the packed unlocker lacks the public key")
    payload = packed[Path(s.programs["unlocker-blank"]).stat().st_size:]
    s.check(b"Tessaline order desk" not in payload, "the payload holds a key text")

    # The customer orders by e-mail.
    customer = {"name": "Ines Borg", "company": "", "address": "3 Pier Row",
                "city": "Portree, ME 04101", "email": "ines@borg.example", "phone": "555-0177",
                "fax": "", "card": "4111 1111 1111 1111", "expires": "02/30"}
    app = s.start(unlocker, cwd=unlocker.parent)
    app.window(UNLOCK_CAPTION, role="dialog").find("push button", "Unlock &Later...").click()
    form = app.window(UNLOCK_CAPTION, role="dialog", holding=("push button", "Email Order"))
    for name, value in (("Your Name", "name"), ("Address", "address"),
                        ("City, State, ZIP", "city"), ("Email address", "email"),
                        ("Daytime phone", "phone"), ("Card number", "card"), ("Expires", "expires")):
        form.find("text", name).set_text(customer[value])
    form.find("list", "Card type").find("list item", "Visa").click()
    form.find("push button", "Email Order").click()
    status = app.window("Unlocker Order Status", role="alert")
    status.find("push button", "OK").click()
    app.exit_code(expect=0)

    order = s.home / "KettleT.TXT"
    placed = order.read_bytes()
    ccno = [l for l in placed.split(b"\r\n") if l.startswith(b"<CCNO>")]
    s.check(len(ccno) == 1 and len(ccno[0]) == 6 + 2 * (len(customer["card"]) + 48),
            f"the card number is not sealed: {ccno}")
    s.check(customer["card"].encode() not in placed, "the e-mailed form holds the card number")

    # At the desk the order decodes with the pair.
    folder = s.home / "Orders"
    folder.mkdir()
    (folder / order.name).write_bytes(placed)
    (folder / "notes.txt").write_bytes(b"Call the printer on Monday.\r\n")
    run_on_folder(s, desk, main, "Decode &Email Orders...", folder, ("2", "1", "1"))
    printing = desk.window("Print", role="dialog")
    printing.find("push button", "Cancel").click()
    printing.gone()
    decoded = f"<CCLR> Decoded VISA number: {customer['card']} X {customer['expires']}\r\n"
    s.check((folder / order.name).read_bytes() == placed + decoded.encode(),
            f"the order was not decoded to {decoded!r}")

    # Without the pair the same order cannot be read: it is said, and the file stays as it is.
    main.menu("&File", "Card &Keys...")
    keys = desk.window("Card Keys", role="dialog")
    keys.find("push button", "&Remove").click()
    sure = desk.window("Remove Key Pair", role="alert")
    sure.find("push button", "&Remove").click()
    sure.gone()
    keys.find("push button", "Close").click()
    keys.gone()
    later = s.home / "Later"
    later.mkdir()
    (later / order.name).write_bytes(placed)
    main.menu("&File", "Decode &Email Orders...", "Directory...")
    choose_folder(s, desk, "Decode", later)
    box = desk.window("Orvandel", role="alert")
    box.find("label", f"Cannot read the card number in {later / order.name}: "
                      "no card key of this desk fits it.")
    box.find("push button", "OK").click()
    check_results(s, desk, "Decode", ("1", "1", "0"))
    s.check((later / order.name).read_bytes() == placed, "the unread order was changed")
    log = lines((s.config / "orvandel" / "emaillog.txt").read_bytes())
    s.check(len(log) == 2, f"the e-mail log holds {len(log)} lines, not one a run: {log}")
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)


@scenario
def email_order_by_keyboard_alone(s):
    # A customer without a mouse: every step is a key, and where the focus is comes from
    # what a screen reader is told.
    product, unlocker = keyed_unlocker(s)
    customer = {"name": "Ada Quill", "company": "", "address": "12 Mill Road\nUnit 4",
                "city": "Fairport, NY 14450", "email": "ada@quill.example", "phone": "555-0199",
                "fax": "", "card": "5105105105105100", "expires": "11/28"}
    app = s.start(unlocker, cwd=unlocker.parent)
    main = app.window(UNLOCK_CAPTION, role="dialog")
    main.press("alt+l", label="Unlock Later by its access key")
    form = app.window(UNLOCK_CAPTION, role="dialog", holding=("push button", "&Email Order"))

    def focused(role, name):
        node = form.find(role, name)
        s.wait(lambda: f"the focus on {role} {name!r}; it is on {where()}",
               lambda: "focused" in node.states())
        return node

    def where():
        stack = [form.acc]
        while stack:
            n = stack.pop()
            for i in range(n.childCount):
                c = n.getChildAtIndex(i)
                if c is None:
                    continue
                c.clear_cache()
                if c.getState().contains(e2e.pyatspi.STATE_FOCUSED):
                    return f"{c.getRoleName()} {c.name!r}"
                stack.append(c)
        return "nothing"

    for name, value in (("Your Name", "name"), ("Company", "company"), ("Address", "address"),
                        ("City, State, ZIP", "city"), ("Email address", "email"),
                        ("Daytime phone", "phone"), ("Fax", "fax"),
                        ("Card number", "card"), ("Expires", "expires")):
        focused("text", name)
        if customer[value]:
            form.type(customer[value], label=f"type {name}")
        form.press("Tab", label=f"Tab from {name}")
    cards = focused("list", "Card type")
    form.press("Down", label="the second card")
    s.wait("MasterCard chosen", lambda: "selected" in cards.find("list item", "MasterCard").states())
    form.press("Tab")
    focused("push button", "Cancel")
    form.press("Tab")
    focused("push button", "&Email Order")
    s.window_shot(form, "order-form-keyboard")
    form.press("space", label="Email Order by Space")

    status = app.window("Unlocker Order Status", role="alert")
    order = s.home / "KettleT.TXT"
    status.find("label", f"The order form has been saved as {order}.\n"
                         "Please paste the form's text into an email and send it to us.")
    status.find("push button", "&Copy Form Text")
    s.window_shot(status, "order-status")
    status.press("Return", label="OK")
    app.exit_code(expect=0)

    want = email_order_form(product, customer, "MasterCard", card_vector(CARD_KEY, customer["card"]))
    got = order.read_bytes() if order.is_file() else b""
    s.check(got == want, f"the order form is not as expected:\n{got!r}\nexpected\n{want!r}")
