"""What was sold: the Sales window over the e-mail log, as the publisher uses it."""

import csv
import datetime
import io
from pathlib import Path

from catalogue_scenarios import record
from e2e import scenario
from orders import hexed, run_on_folder

REPO = Path(__file__).resolve().parents[2]
COLUMNS = ["Date", "Name", "Company", "City", "E-mail", "Telephone", "Product code", "Product",
           "Price", "Reply written"]


def free_order_form(name, email, code):
    """An e-mail order of a free product, as the unlocker writes it."""
    rule = " -" + "  -" * 20
    letter = ["Email this order to: orders@harbourlane.example", rule,
              "I wish to order Tide Sampler for free.", "", name, "3 Quay Street",
              "Portmoor", email, "555-0142 (Voice)"]
    tags = [" - - - - Please Do Not Change Anything Below This Line - - - - ", "", "<QVOF>",
            "<PLAT>" + hexed("WIN3X"), ""]
    for tag, value in (("NAMA", name), ("COMP", ""), ("ADD1", "3 Quay Street"),
                       ("CITA", "Portmoor"), ("EML1", email), ("PHN1", "555-0142"),
                       ("FAX1", ""), ("QSKU", code)):
        tags.append(f"<{tag}>" + hexed(value))
    tags.append("<CCLR>")
    return "".join(line + "\r\n" for line in letter + tags).encode("cp1252")


@scenario
def two_orders_decoded_found_in_sales_exported(s):
    # The catalogue of the two products sold, and a folder with two orders saved from mail.
    data = s.config / "orvandel"
    data.mkdir(parents=True)
    (data / "product.dat").write_bytes(record(b"TT-200", b"Tide Tables", b"24.95") +
                                       record(b"TS-1", b"Tide Sampler", b"0.00"))
    folder = s.home / "Orders"
    folder.mkdir()
    (folder / "ORDER.TXT").write_bytes((REPO / "fuzz/seeds/email/order.txt").read_bytes())
    (folder / "FREE.TXT").write_bytes(free_order_form("Bo Tern, Jr.", "bo@tern.example", "TS-1"))

    desk = s.start("orvandel")
    main = desk.window("Tessaline Orvandel", role="frame")
    # Opened before the run, by its shortcut: the window follows the log as it grows.
    main.press("ctrl+l", label="Sales by its shortcut")
    sales = desk.window("Sales", role="dialog")
    table = sales.find("table", "Orders")
    s.check(table.columns() == COLUMNS, f"the table's columns are {table.columns()}")
    s.check(table.rows() == [], f"an empty log shows rows: {table.rows()}")

    main.focus()
    run_on_folder(s, desk, main, "Decode &Email Orders...", folder, ("2", "2", "1"))
    printing = desk.window("Print", role="dialog")
    printing.press("Escape", label="no printout")
    printing.gone()

    # Both orders at the top, with the catalogue's names and prices; neither answered yet.
    def top_two():
        rows = table.rows()
        return sorted((r[1], r[6], r[7], r[8], r[9]) for r in rows[:2]) if len(rows) == 2 else rows
    want = [("Ada Quill", "TT-200", "Tide Tables", "24.95", "no"),
            ("Bo Tern, Jr.", "TS-1", "Tide Sampler", "0.00", "no")]
    s.wait(lambda: f"the Sales window to show the two orders; it shows {table.rows()}",
           lambda: top_two() == want)
    s.window_shot(sales, "sales")

    # By keyboard: the search field by its access key; a few letters leave one order.
    sales.press("alt+s", label="Search by its access key")
    sales.type("quill", label="search for quill")
    s.wait(lambda: f"one order found; the table shows {table.rows()}",
           lambda: [r[1] for r in table.rows()] == ["Ada Quill"])
    sales.find("label", "1 of 2 lines shown")
    sales.press("ctrl+a", "BackSpace", label="clear the search")
    s.wait("both orders back", lambda: len(table.rows()) == 2)

    # The totals, then back to the orders, all by access keys.
    sales.press("alt+a", label="Totals page")
    sales.find("label", "money at today's catalogue prices")
    s.window_shot(sales, "sales-totals")
    sales.press("alt+o", label="Orders page")

    # Export CSV... and read it back as a spreadsheet would.
    sales.press("alt+e", label="Export CSV by its access key")
    out = s.home / "sold.csv"
    dialog = desk.window("Export the orders shown as CSV", role="dialog")
    dialog.find("text", "File name:").set_text(str(out), typed=False)
    dialog.press("Return")
    dialog.gone()
    s.wait_file(out)
    raw = out.read_bytes()
    s.check(raw.startswith(b"\xef\xbb\xbf"), "the CSV lacks its UTF-8 mark")
    s.check(b"\r\n" in raw and raw.count(b"\r\n") == raw.count(b"\n"),
            "the CSV's lines do not all end with CR LF")
    got = list(csv.reader(io.StringIO(raw.decode("utf-8-sig"), newline="")))
    s.check(got[0] == COLUMNS + ["Note"], f"the CSV header is {got[0]}")
    s.check(sorted((r[1], r[6], r[8], r[9]) for r in got[1:]) ==
            [("Ada Quill", "TT-200", "24.95", "no"), ("Bo Tern, Jr.", "TS-1", "0.00", "no")],
            f"the CSV rows are {got[1:]}")
    today = datetime.date.today().isoformat()
    s.check(all(r[0] == today for r in got[1:]), f"the CSV's dates are not today's {today}: {got[1:]}")

    sales.press("Escape", label="close Sales")
    sales.gone()
    s.check((data / "emaillog.txt").read_bytes().count(b"\r\n") == 2,
            "the log does not hold one line per order")
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)
