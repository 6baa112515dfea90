"""The product catalogue as the publisher keeps it: the catalogue window and its edit dialog."""

import struct

from desk_steps import leave_moved
from e2e import scenario

RECORD = 1092


def record(code, name, price, description=b"", reserved=0):
    """One record of product.dat as the desk lays it out (texts as cp1252 bytes)."""
    def short(text, size):
        return bytes([len(text)]) + text + bytes(size - 1 - len(text))
    return (struct.pack("<H", reserved) + short(name, 32) + short(price, 16) + short(code, 16)
            + struct.pack("<H", len(description)) + description
            + bytes(1024 - len(description)))


def fields(raw):
    """The fields of one record that the catalogue gives meaning to."""
    def short(offset):
        return raw[offset + 1:offset + 1 + raw[offset]]
    length = struct.unpack_from("<H", raw, 66)[0]
    return {"Name": short(2), "Price": short(34), "Code": short(50), "DescLength": length,
            "Description": raw[68:68 + length], "after description": raw[68 + length:69 + length]}


def open_catalogue(desk, main):
    main.menu("&File", "Pro&ducts...")
    return desk.window("Product Database", role="dialog")


def fill_product(dialog, code=None, name=None, price=None, description=None):
    """Types into the edit dialog's fields as the publisher does (None: left alone)."""
    for label, text in (("Product Code (5-10 chars):", code), ("Product Name:", name),
                        ("Price:", price), ("Description:", description)):
        if text is not None:
            dialog.find("text", label).set_text(text)


# What the grid shows: code, name, price widened to 7 characters, the description's start.
SEED = ["ZZ900", "Bread Timer", "   5.00", ""]
KETTLE = ["KT100", "Crème Kettle", "  19.95", "Whistles when the water boils.¶ Keeps te"]
KETTLE_EDITED = ["KT100", "Crème Kettle Pro", "  19.95", "Whistles, then keeps tea hot."]
FAN = ["AB200", "Zephyr Fan", "   9.95", ""]


@scenario
def catalogue_add_edit_remove_sort(s):
    # A catalogue of one product, as an earlier run of the desk left it.
    data = s.config / "orvandel" / "product.dat"
    data.parent.mkdir(parents=True)
    seed = record(b"ZZ900", b"Bread Timer", b"5.00", reserved=7)
    data.write_bytes(seed)

    desk = s.start("orvandel")
    main = desk.window("Tessaline Orvandel", role="frame")
    catalogue = open_catalogue(desk, main)
    for role, name in (("push button", "Code"), ("push button", "Name"),
                       ("push button", "Price"), ("label", "Description"),
                       ("push button", "&Remove"), ("push button", "&Edit"),
                       ("push button", "&OK")):
        catalogue.find(role, name)
    grid = catalogue.find("table", "Products")
    s.check(grid.columns() == ["Code", "Name", "Price", "Description"],
            f"the grid's columns are named {grid.columns()}")
    grid.wait_rows([SEED])

    # Two products added; the grid keeps the order of the names (the first start's order).
    catalogue.find("push button", "&Add...").click()
    dialog = desk.window("Add Product", role="dialog")
    s.check(dialog.find("text", "Price:").text() == "0",
            f"a new product's price shows {dialog.find('text', 'Price:').text()!r}, not 0")
    fill_product(dialog, "KT100", "Crème Kettle", "19.95",
                 "Whistles when the water boils.\nKeeps tea hot for an hour.")
    s.check(dialog.find("text", "Price:").text() == "$19.95",
            f"the price field shows {dialog.find('text', 'Price:').text()!r} once left, not $19.95")
    dialog.find("push button", "Save").click()
    dialog.gone()
    grid.wait_rows([SEED, KETTLE])

    catalogue.find("push button", "&Add...").click()
    dialog = desk.window("Add Product", role="dialog")
    s.check(dialog.find("text", "Description:").text() == "",
            "the Add dialog still shows the last product's description")
    # A code of four characters is refused, and the dialog stays open with what was typed.
    fill_product(dialog, "AB20", "Zephyr Fan", "9.95")
    dialog.find("push button", "Save").click()
    box = desk.window("Orvandel", role="alert")
    box.find("label", "Product codes and names must be at least 5 characters")
    box.find("push button", "OK").click()
    box.gone()
    s.check(dialog.showing(), "the Add dialog closed after the refused code")
    # A code already on file is refused too; the dialog stays for mending it.
    fill_product(dialog, code="KT100")
    dialog.find("push button", "Save").click()
    box = desk.window("Orvandel", role="alert")
    box.find("label", "A product with the code KT100 is already on file.")
    s.window_shot(box, "code-on-file")
    box.find("push button", "OK").click()
    box.gone()
    s.check(dialog.showing(), "the Add dialog closed after the code already on file")
    fill_product(dialog, code="AB200")
    dialog.find("push button", "Save").click()
    dialog.gone()
    grid.wait_rows([SEED, KETTLE, FAN])

    # Edit the kettle: code and price are read-only, the name and description change.
    grid.cell(1, 1).click()
    catalogue.find("push button", "&Edit").click()
    dialog = desk.window("Edit Product", role="dialog")
    for label, shown in (("Product Code (5-10 chars):", "KT100"), ("Price:", "  19.95")):
        field = dialog.find("text", label)
        s.check(field.text() == shown, f"the edit dialog's {label} field shows {field.text()!r}")
        s.check("read only" in field.states(), f"the edit dialog's {label} field is not read-only")
    fill_product(dialog, name="Crème Kettle Pro", description="Whistles, then keeps tea hot.")
    dialog.find("push button", "Save").click()
    dialog.gone()
    grid.wait_rows([SEED, KETTLE_EDITED, FAN])

    # Remove the fan: Cancel keeps it, Yes removes it.
    for answer, rows in (("&Cancel", [SEED, KETTLE_EDITED, FAN]),
                         ("&Yes", [SEED, KETTLE_EDITED])):
        grid.cell(2, 0).click()
        catalogue.find("push button", "&Remove").click()
        box = desk.window("Warning", role="alert")
        box.find("label", "Sure you want to remove Zephyr Fan?")
        box.find("push button", answer).click()
        box.gone()
        grid.wait_rows(rows)
    # The removed record stays in the file as a free slot: only its code's length is 0.
    raw = data.read_bytes()
    s.check(len(raw) == 3 * RECORD, f"product.dat holds {len(raw)} bytes, not 3 records")
    fan = fields(raw[2 * RECORD:])
    s.check(raw[2 * RECORD + 50] == 0 and raw[2 * RECORD + 51:2 * RECORD + 56] == b"AB200"
            and fan["Name"] == b"Zephyr Fan" and fan["Price"] == b"9.95",
            f"the removed record is not a free slot with its other bytes kept: {fan}")

    # The next product takes the free slot.
    catalogue.find("push button", "&Add...").click()
    dialog = desk.window("Add Product", role="dialog")
    fill_product(dialog, "AB300", "Zephyr Fan II", "9.95")
    dialog.find("push button", "Save").click()
    dialog.gone()
    fan2 = ["AB300", "Zephyr Fan II", "   9.95", ""]
    grid.wait_rows([SEED, KETTLE_EDITED, fan2])

    # Each header orders the grid by its column.
    for header, rows in (("Code", [fan2, KETTLE_EDITED, SEED]),
                         ("Name", [SEED, KETTLE_EDITED, fan2]),
                         ("Code", [fan2, KETTLE_EDITED, SEED]),
                         ("Price", [SEED, fan2, KETTLE_EDITED])):
        catalogue.find("push button", header).click(f"sort by {header}")
        grid.wait_rows(rows)
    s.window_shot(catalogue, "catalogue")

    # product.dat: the seed untouched, the kettle updated in place, the fan's slot reused.
    # (The edit leaves the price as it was read, though the dialog showed it widened.)
    raw = data.read_bytes()
    s.check(len(raw) == 3 * RECORD, f"product.dat holds {len(raw)} bytes, not 3 records")
    s.check(raw[:RECORD] == seed, "the record the desk did not touch changed")
    expected = [
        {"Name": "Crème Kettle Pro".encode("cp1252"), "Price": b"19.95", "Code": b"KT100",
         "DescLength": 29, "Description": b"Whistles, then keeps tea hot.",
         "after description": b"\0"},
        {"Name": b"Zephyr Fan II", "Price": b"9.95", "Code": b"AB300", "DescLength": 0,
         "Description": b"", "after description": b"\0"},
    ]
    for n, want in enumerate(expected, start=2):
        got = fields(raw[(n - 1) * RECORD:n * RECORD])
        s.check(got == want, f"record {n} of product.dat holds {got}, expected {want}")

    # The publisher moves the desk and leaves it; started again, both are remembered.
    catalogue.find("push button", "&OK").click()
    catalogue.gone()
    prefs = leave_moved(s, desk, main, 380, 160)
    s.check(prefs.get("Sort") == "2", f"orvandel.ini holds Sort={prefs.get('Sort')}, not 2")

    desk = s.start("orvandel")
    main = desk.window("Tessaline Orvandel", role="frame")
    s.check(main.extents()[:2] == (380, 160),
            f"the main window reopened at {main.extents()[:2]}, not (380, 160)")
    catalogue = open_catalogue(desk, main)
    catalogue.find("table", "Products").wait_rows([SEED, fan2, KETTLE_EDITED])
    catalogue.find("push button", "&OK").click()
    catalogue.gone()
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)
