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


def earlier_log(today):
    """A year of orders the desk logged before, written in the short date form of the C
    locale, and the note of that form the desk keeps beside the log, so the dates read
    back whatever locale the scenario runs in. One line is another program's."""
    names = ["Cy Otter", "Dee Marsh", "\u00c9mile Roux", "Fen Hollis", "Gus Penn", "Hal Wren"]
    cities = ["Bristol", "Lyon", "Z\u00fcrich", "Portmoor"]
    codes = ["TT-200", "TT-200", "CH-1", "TS-1", "OLD-9"]
    months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
    lines = []
    for n in range(40):
        day = today - datetime.timedelta(days=9 * (40 - n))
        name = names[n % len(names)]
        first = name.split()[0].lower()
        lines.append(f"{day.day} {months[day.month - 1]} {day.year}\t{name}\t\t1 Quay Street\t"
                     f"{cities[n % len(cities)]}\t{first}@example.org\t555-01{n:02d}\t\t"
                     f"{codes[n % len(codes)]}")
        if n == 25:
            lines.append("exported from the old spreadsheet; no fields")
    return ("".join(line + "\r\n" for line in lines).encode("cp1252"),
            b"date\t0\tC\td MMM yyyy\r\n")


def first_rows(table, count, columns):
    """The texts of some columns of the table's first rows."""
    return [tuple(table.cell(r, c).name for c in columns) for r in range(count)]


@scenario
def two_orders_decoded_found_in_sales_exported(s):
    # The catalogue of the two products sold, and a folder with two orders saved from mail.
    data = s.config / "orvandel"
    data.mkdir(parents=True)
    (data / "product.dat").write_bytes(record(b"TT-200", b"Tide Tables", b"24.95") +
                                       record(b"TS-1", b"Tide Sampler", b"0.00") +
                                       record(b"CH-1", b"Harbour Charts", b"9.50"))
    log, notes = earlier_log(datetime.date.today())
    (data / "emaillog.txt").write_bytes(log)
    (data / "emaillog.notes").write_bytes(notes)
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
    sales.find("label", "40 orders, 1 unreadable line")
    # The earlier dates read by the form the desk noted it wrote them in.
    s.check(first_rows(table, 1, [0])[0][0] != "unreadable date",
            f"the earlier orders' dates do not read: {first_rows(table, 3, [0, 1])}")

    main.focus()
    run_on_folder(s, desk, main, "Decode &Email Orders...", folder, ("2", "2", "1"))
    printing = desk.window("Print", role="dialog")
    printing.press("Escape", label="no printout")
    printing.gone()

    # Both orders at the top, with the catalogue's names and prices; neither answered yet.
    def top_two():
        return sorted(first_rows(table, 2, [1, 6, 7, 8, 9]))
    want = [("Ada Quill", "TT-200", "Tide Tables", "24.95", "no"),
            ("Bo Tern, Jr.", "TS-1", "Tide Sampler", "0.00", "no")]
    s.wait(lambda: f"the Sales window to show the two orders at the top; it shows {top_two()}",
           lambda: top_two() == want)
    sales.find("label", "42 orders, 1 unreadable line")
    s.window_shot(sales, "sales")

    # By keyboard: the search field by its access key; a few letters leave one order.
    sales.press("alt+s", label="Search by its access key")
    sales.type("quill", label="search for quill")
    s.wait(lambda: f"one order found; the table shows {table.rows()}",
           lambda: [r[1] for r in table.rows()] == ["Ada Quill"])
    sales.find("label", "1 of 43 lines shown")
    sales.press("ctrl+a", "BackSpace", label="clear the search")
    sales.find("label", "42 orders, 1 unreadable line")
    # Down from the search field goes on to the orders, as the first of them.
    sales.press("Down", label="into the orders")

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
    s.check(len(got) == 44, f"the CSV holds {len(got)} lines, not a header and 43 rows")
    s.check(sorted((r[1], r[6], r[8], r[9]) for r in got[1:3]) ==
            [("Ada Quill", "TT-200", "24.95", "no"), ("Bo Tern, Jr.", "TS-1", "0.00", "no")],
            f"the CSV does not begin with the two new orders: {got[1:3]}")
    today = datetime.date.today().isoformat()
    s.check(all(r[0] == today for r in got[1:3]), f"the CSV's dates are not today's {today}: {got[1:3]}")
    s.check(["exported from the old spreadsheet; no fields" in r[-1] for r in got].count(True) == 1,
            "the CSV lacks the unreadable line")

    sales.press("Escape", label="close Sales")
    sales.gone()
    after = (data / "emaillog.txt").read_bytes()
    s.check(after.startswith(log) and after.count(b"\r\n") == log.count(b"\r\n") + 2,
            "the log is not what it was with one line per new order after it")
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)
