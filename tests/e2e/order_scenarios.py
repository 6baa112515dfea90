"""The road of one order, from the customer's unlocker to the publisher's reply."""

from pathlib import Path

from e2e import scenario
from orders import decode_print_reply

REPO = Path(__file__).resolve().parents[2]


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
        ["Ada Quill", "Quill & Daughters", "12 Mill RoadUnit 4", "Fairport, NY 14450",
         "ada@quill.example", "555-0199", "", "TT-200"])
    s.check((folder / "notes.txt").read_bytes() == b"Call the printer on Monday.\r\n",
            "the desk changed the text file that is no order")
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)
