"""Orders by way of a mail server: an order the customer mailed is fetched at the desk,
decoded and answered, and the answer is read back from the customer's mailbox.

The servers are the tests' own (tests/support/mail_servers.py): Dovecot and Postfix on
loopback with a certificate made for the run. Postfix's master runs only as root, so as
another user the scenario is skipped.
"""

import os
import shutil
import smtplib
import ssl
import subprocess
import sys
import tempfile
import time
from datetime import datetime, timezone
from email import message_from_bytes
from email.message import EmailMessage
from email.policy import default as mail_policy
from email.utils import format_datetime, getaddresses, make_msgid
from pathlib import Path

from e2e import scenario
from orders import card_vector, check_results, choose_folder, email_order_form, lines, run_on_folder
from products import KETTLE, pack_unlocker

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
import mail_servers  # noqa: E402

CARD_KEY = "Harbour Lane Software 2026"
UNLOCK_CAPTION = "Unlock Kettle Timer for just $24.50"
DOMAIN = mail_servers.DOMAIN
DESK = f"orders@{DOMAIN}"
CUSTOMER = f"customer@{DOMAIN}"
KEYRING_PASSWORD = b"e2e-keyring"


class MailServers:
    """The test's mail servers for as long as the scenario runs; skips the scenario when
    they cannot run here."""

    def __init__(self, s):
        if os.geteuid() != 0:
            s.skip("the mail servers need root: Postfix's master runs only as root")
        for program in (mail_servers.DOVECOT, mail_servers.POSTFIX_DAEMONS + "/master"):
            if not os.path.exists(program):
                s.skip(f"{program} is not installed")
        # The servers' users (dovecot, postfix, nobody) pass through the folder to theirs.
        self.folder = Path(tempfile.mkdtemp(prefix="e2e-mail-"))
        os.chmod(self.folder, 0o711)
        self.servers = None
        try:
            self.servers = mail_servers.Servers(str(self.folder / "servers"))
            self.servers.start_dovecot()
            self.servers.start_postfix()
        except Exception as e:  # noqa: BLE001 - whatever kept them from starting is said
            self.close()
            s.skip(f"the mail servers did not start: {e}")
        self.info = self.servers.info()
        s.log(f"mail servers: IMAP over TLS on {self.info['imaps']}, submission on "
              f"{self.info['submission']}")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        if self.servers is not None:
            self.servers.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def messages(self, user):
        """The messages in the user's INBOX, read as a mail program reads them (IMAP)."""
        conn = self.servers.imap_login(user)
        try:
            conn.select("INBOX", readonly=True)
            _, data = conn.uid("SEARCH", None, "ALL")
            found = []
            for uid in data[0].split():
                _, parts = conn.uid("FETCH", uid, "(BODY.PEEK[])")
                found.append(message_from_bytes(parts[0][1], policy=mail_policy))
            return found
        finally:
            conn.logout()

    def submit(self, message):
        """Sends a message as the customer's mail program does: submission with STARTTLS,
        logged in as the customer."""
        context = ssl.create_default_context(cafile=self.info["certificate"])
        with smtplib.SMTP("localhost", self.info["submission"], timeout=30) as smtp:
            smtp.starttls(context=context)
            smtp.login(CUSTOMER, mail_servers.USERS["customer"])
            smtp.send_message(message)


def start_keyring(s):
    """The desktop's secret store: a keyring on the session bus, its login keyring made and
    unlocked, as a desktop session starts it."""
    s.background(["gnome-keyring-daemon", "--foreground", "--components=secrets", "--unlock"],
                 input=KEYRING_PASSWORD)

    def ready():
        stored = subprocess.run(["secret-tool", "store", "--label=e2e probe", "e2e", "probe"],
                                input=b"probe", env=s.env, capture_output=True, timeout=10)
        return stored.returncode == 0
    s.wait("the keyring to keep a password", ready, timeout=20)
    subprocess.run(["secret-tool", "clear", "e2e", "probe"], env=s.env, capture_output=True,
                   timeout=10)


def place_email_order(s, product, customer):
    """The customer orders by e-mail in the unlocker, paying by MasterCard; the form's bytes."""
    unlocker = pack_unlocker(s, product=product)
    app = s.start(unlocker, cwd=unlocker.parent)
    app.window(UNLOCK_CAPTION, role="dialog").find("push button", "Unlock &Later...").click()
    form = app.window(UNLOCK_CAPTION, role="dialog", holding=("push button", "Email Order"))
    for name, value in (("Your Name", "name"), ("Company", "company"), ("Address", "address"),
                        ("City, State, ZIP", "city"), ("Email address", "email"),
                        ("Daytime phone", "phone"), ("Card number", "card"), ("Expires", "expires")):
        form.find("text", name).set_text(customer[value])
    form.find("list", "Card type").find("list item", "MasterCard").click()
    form.find("push button", "Email Order").click()
    status = app.window("Unlocker Order Status", role="alert")
    status.find("push button", "OK").click()
    app.exit_code(expect=0)
    order = s.home / "KettleT.TXT"
    want = email_order_form(product, customer, "MasterCard", card_vector(CARD_KEY, customer["card"]))
    got = order.read_bytes() if order.is_file() else b""
    s.check(got == want, f"the order form is not as expected:\n{got!r}\nexpected\n{want!r}")
    return got


def set_mail_account(s, desk, main, mail, orders, password):
    """File > Mail Account...: the test's servers, the desk's user, the run's certificate
    accepted by its fingerprint; the server's folders listed."""
    main.menu("&File", "&Mail Account...")
    dialog = desk.window("Mail Account", role="dialog")
    unsafe = dialog.find("check box", "Unsafe: accept the one certificate with this SHA-256 "
                                      "fingerprint, unverified")
    s.check("checked" not in unsafe.states(), "the unsafe certificate setting is on at first")
    dialog.find("text", "Incoming server").set_text("localhost")
    dialog.find("spin button", "Incoming port").set_text(str(mail.info["imaps"]))
    dialog.find("text", "Outgoing server").set_text("localhost")
    dialog.find("spin button", "Outgoing port").set_text(str(mail.info["submission"]))
    dialog.find("text", "User name").set_text(DESK)
    dialog.find("password text", "Password").set_text(password)
    dialog.find("text", "Sender address").set_text(DESK)
    dialog.find("text", "Sender name").set_text("Harrow Lane Software")
    dialog.find("text", "Orders folder").set_text(str(orders), typed=False)
    unsafe.click()
    s.wait("the unsafe setting ticked", lambda: "checked" in unsafe.states())
    # As `openssl x509 -fingerprint -sha256` prints it.
    dialog.find("text", "Certificate fingerprint").set_text(mail.info["fingerprint"])
    dialog.find("push button", "&List Folders").click()
    dialog.find("label", "1 folder on the server.", timeout=30)
    s.window_shot(dialog, "mail-account")
    dialog.find("push button", "OK").click()
    dialog.gone()


def check_reply(s, reply, original_id, subject, customer):
    """The reply as the customer's mail program gets it."""
    to = [address for _, address in getaddresses(reply.get_all("To", []))]
    s.check(to == [customer["email"]], f"the reply went to {to}")
    sender = [address for _, address in getaddresses(reply.get_all("From", []))]
    s.check(sender == [DESK], f"the reply is from {sender}")
    s.check(reply["Subject"] == "Re: " + subject, f"the reply's subject is {reply['Subject']!r}")
    s.check(reply["In-Reply-To"] == original_id,
            f"In-Reply-To is {reply['In-Reply-To']!r}, not {original_id!r}")
    s.check(original_id in str(reply["References"] or "").split(),
            f"References {reply['References']!r} do not name {original_id!r}")
    s.check(reply["Date"] is not None and reply["Message-ID"] not in (None, original_id),
            f"the reply's Date {reply['Date']!r} or Message-ID {reply['Message-ID']!r}")
    s.check(reply.get_content_type() == "text/plain" and reply.get_content_charset() == "utf-8",
            f"the reply is {reply['Content-Type']!r}, not text/plain in UTF-8")
    body = reply.get_content()
    s.check(body.startswith("Thank you for your order."), f"the reply does not begin with the "
                                                          f"desk's boilerplate:\n{body}")
    for quoted in (f">From: {customer['name']} <{customer['email']}>",
                   f">I wish to order {KETTLE['product_name']} for just $24.50"):
        s.check(quoted in body, f"the reply does not quote {quoted!r}:\n{body}")
    s.check(customer["card"] not in body and "<CCNO>" not in body and "<CCLR>" not in body,
            f"the reply carries the card data:\n{body}")


def files_holding(folder, text):
    """The files under `folder` whose bytes hold `text`."""
    found = []
    for path in Path(folder).rglob("*"):
        try:
            if path.is_file() and text in path.read_bytes():
                found.append(path)
        except OSError:
            pass
    return found


@scenario
def order_mailed_fetched_answered_by_mail(s):
    with MailServers(s) as mail:
        # The customer orders in the unlocker and mails the form to the publisher's mailbox.
        product = dict(KETTLE, card_key=CARD_KEY, email_address=DESK)
        customer = {"name": "Zoë Marsh", "company": "Marsh & Finch", "address": "7 Quay Street",
                    "city": "Portree, ME 04101", "email": CUSTOMER, "phone": "555-0142",
                    "fax": "", "card": "5105105105105100", "expires": "11/28"}
        form = place_email_order(s, product, customer)
        subject = f"Order: {product['product_name']}"
        sent = EmailMessage(policy=mail_policy)
        sent["From"] = f"{customer['name']} <{CUSTOMER}>"
        sent["To"] = DESK
        sent["Subject"] = subject
        sent["Date"] = format_datetime(datetime.now(timezone.utc))
        sent["Message-ID"] = original_id = make_msgid("order", DOMAIN)
        sent.set_content(form.decode("cp1252").replace("\r\n", "\n"), charset="utf-8",
                         cte="quoted-printable")
        mail.submit(sent)
        s.wait("the order in the desk's mailbox", lambda: len(mail.messages("orders")) == 1,
               timeout=30)

        # The publisher sets the account once, the password going into the keyring.
        start_keyring(s)
        s.config.mkdir(parents=True, exist_ok=True)
        (s.config / "orvandel.ini").write_bytes(f"[Prefs]\r\nCardKey={CARD_KEY}\r\n".encode("cp1252"))
        password = mail_servers.USERS["orders"]
        orders = s.home / "Orders"
        desk = s.start("orvandel")
        main = desk.window("Tessaline Orvandel", role="frame")
        set_mail_account(s, desk, main, mail, orders, password)
        ini = (s.config / "orvandel.ini").read_bytes().decode("cp1252")
        s.check(f"User={DESK}" in ini.splitlines() and password not in ini,
                f"the settings file does not hold the account, or holds its password:\n{ini}")

        # Fetched: one order file, and the message stays on the server.
        main.menu("&File", "&Fetch Orders from Server...")
        desk.appeared("Fetch Orders from Server", timeout=30)
        results = desk.window("Import Results", role="dialog", timeout=30)
        shown = tuple(results.find("text", n).text()
                      for n in ("Messages read", "Orders imported", "Already imported",
                                "Without an order", "Not readable"))
        s.check(shown == ("1", "1", "0", "0", "0"), f"the fetch shows the counts {shown}")
        results.find("push button", "OK").click()
        results.gone()
        files = sorted(orders.iterdir()) if orders.is_dir() else []
        s.check(len(files) == 1, f"the orders folder holds {files}, not one order")
        order = files[0]
        fetched = order.read_bytes()
        head = f"From: {customer['name']} <{CUSTOMER}>\r\n".encode("cp1252")
        s.check(fetched.startswith(head) and fetched.endswith(form),
                f"the fetched order is not the mailed form under its headers:\n{fetched!r}")
        s.check(len(mail.messages("orders")) == 1, "the fetch changed the desk's mailbox")

        # Decoded with the desk's card key, then answered; the Send window sends the answer.
        run_on_folder(s, desk, main, "Decode &Email Orders...", orders, ("1", "1", "1"))
        printing = desk.window("Print", role="dialog")
        printing.find("push button", "Cancel").click()
        printing.gone()
        decoded = f"<CCLR> Decoded MASTERCARD number: {customer['card']} X {customer['expires']}\r\n"
        s.check(order.read_bytes() == fetched + decoded.encode("cp1252"),
                f"the order was not decoded to {decoded!r}")
        main.menu("&File", "&Reply to Email Orders...", "Directory...")
        choose_folder(s, desk, "Reply", orders)
        check_results(s, desk, "Reply", ("1", "1", "1"))
        send = desk.window("Send Replies", role="dialog")
        replies = send.find("table", "Replies")
        # The desk's catalogue does not hold the product: the order's code stands for its name.
        want = [[customer["name"], CUSTOMER, product["product_code"], "Re: " + subject, ""]]
        s.check(replies.rows() == want, f"the Send window lists {replies.rows()}, not {want}")
        send_button = send.find("push button", "&Send")
        send_button.click()
        s.wait(lambda: f"the reply marked sent; the window shows {replies.rows()}",
               lambda: replies.rows()[0][4] == "sent", timeout=30)
        send.find("label", "1 sent, 0 not sent.")

        s.wait("the reply in the customer's mailbox", lambda: len(mail.messages("customer")) == 1,
               timeout=30)
        reply = mail.messages("customer")[0]
        check_reply(s, reply, original_id, subject, customer)
        record = lines((s.data / "emailsent.txt").read_bytes())
        s.check(len(record) == 1 and all(f in record[0].split("\t")
                                         for f in (reply["Message-ID"], CUSTOMER, str(order))),
                f"emailsent.txt does not record the reply sent: {record}")

        # A second Send sends nothing: the reply is no longer checked, the button is off.
        s.check(not send_button.enabled(), "Send is still on with every reply sent")
        send.press("alt+s", label="Send again")
        send_button.click("click Send again")
        time.sleep(2)  # what a second send would have mailed reaches the mailbox in this time
        s.check(len(mail.messages("customer")) == 1, "a second Send mailed the reply again")
        s.check(len(lines((s.data / "emailsent.txt").read_bytes())) == 1,
                "a second Send recorded another reply")
        send.press("Escape", label="Close")
        send.gone()
        main.menu("&File", "E&xit")
        desk.exit_code(expect=0)

        # The desk never asked for the password (the keyring kept it) and wrote it nowhere.
        asked = [n for pid, _, n in s.appeared if pid == desk.pid and n == "Mail Password"]
        s.check(not asked, "the desk asked for the password the keyring keeps")
        held = files_holding(s.root, password.encode())
        s.check(not held, f"the password is written in {held}")
