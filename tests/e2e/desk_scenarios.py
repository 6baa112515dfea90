"""The order desk as the publisher meets it."""

from pathlib import Path

from desk_steps import leave_moved, read_prefs
from e2e import choose_file, scenario

REPO = Path(__file__).resolve().parents[2]


@scenario
def preferences_and_window_position(s):
    desk = s.start("orvandel")
    main = desk.window("Tessaline Orvandel", role="frame")
    x, y, _, _ = main.extents()
    s.check((x, y) == (300, 110), f"a first start places the main window at (300, 110), not ({x}, {y})")

    # The preferences dialog, by the menu; its controls carry the names a screen reader says.
    main.menu("&File", "&Preferences...")
    prefs = desk.window("Preferences", role="dialog")
    for role, name in (("push button", "&Save"), ("push button", "&Cancel"),
                       ("push button", "Email reply boilerplate..."),
                       ("text", "Data folder"), ("text", "Email reply boilerplate"),
                       ("list", "Folders"), ("combo box", "Drive")):
        prefs.find(role, name)
    folder = prefs.find("text", "Data folder").text()
    s.check(folder == str(s.data),
            f"the data folder shows {folder!r}, not the default {s.data}")
    prefs.find("push button", "&Cancel").click()
    prefs.gone()

    # Ctrl+P brings it back; Escape does not leave it (only its buttons do) so Cancel again.
    main.press("ctrl+p")
    prefs = desk.window("Preferences", role="dialog")
    prefs.find("push button", "&Cancel").click()
    prefs.gone()

    # The publisher moves the window and leaves the desk.
    prefs_ini = leave_moved(s, desk, main, 420, 200)
    s.check((prefs_ini.get("MainTop"), prefs_ini.get("MainLeft")) == ("200", "420"),
            f"orvandel.ini holds MainTop={prefs_ini.get('MainTop')} "
            f"MainLeft={prefs_ini.get('MainLeft')}, expected 200 and 420")

    # Started again, the desk opens where it was left.
    desk = s.start("orvandel")
    main = desk.window("Tessaline Orvandel", role="frame")
    x, y, _, _ = main.extents()
    s.check((x, y) == (420, 200), f"the main window reopened at ({x}, {y}), not (420, 200)")
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)


@scenario
def second_copy_is_refused(s):
    first = s.start("orvandel")
    main = first.window("Tessaline Orvandel", role="frame")
    # Minimised, it is brought back by the second copy, which ends without a word.
    s.xdotool("windowminimize", "--sync", str(main._window_id()))
    s.wait("the first copy's main window to lose the focus", lambda: "active" not in main.states())

    second = s.start("orvandel")
    second.exit_code(expect=0)
    s.check(not any(pid == second.pid for pid, _, _ in s.appeared),
            "the second copy showed a window although it reached the first")
    s.wait("the first copy's main window to come forward", lambda: "active" in main.states())
    s.check(not (s.config / "orvandel.ini").exists(),
            "the refused copy wrote the settings file")

    # The first copy goes on as before.
    s.check(main.showing(), "the first copy's main window went away")
    main.press("ctrl+p")
    prefs = first.window("Preferences", role="dialog")
    prefs.find("push button", "&Cancel").click()
    prefs.gone()
    main.menu("&File", "E&xit")
    first.exit_code(expect=0)
    read_prefs(s)


@scenario
def boilerplate_chosen_and_saved(s):
    boilerplate = s.home / "Replies" / "Thanks.TXT"
    boilerplate.parent.mkdir()
    boilerplate.write_bytes(b"Thank you for your order.\r\n")

    desk = s.start("orvandel")
    main = desk.window("Tessaline Orvandel", role="frame")
    main.menu("&File", "&Preferences...")
    prefs = desk.window("Preferences", role="dialog")
    folders = prefs.find("list", "Folders")
    path_field = prefs.find("text", "Data folder")
    s.check(folders.items()[-1].strip() == "orvandel",
            f"the folder list ends with {folders.items()[-1:]}, not the data folder")
    # The drive selector opens the drive's current folder, which is the open one.
    prefs.find("combo box", "Drive").choose("/")
    s.check(path_field.text() == str(s.data),
            f"choosing the same drive moved the folder to {path_field.text()!r}")
    # Up to the home folder, then only highlight a sub-folder: Save takes it.
    folders.find("list item", "home").double_click()
    s.wait("the data folder field to show the home folder",
           lambda: path_field.text() == str(s.home))
    folders.find("list item", "Replies").click()

    prefs.find("push button", "Email reply boilerplate...").click()
    choose_file(desk, "Select a boilerplate file to include in email replies", boilerplate)
    shown = prefs.find("text", "Email reply boilerplate").text()
    s.check(shown == str(boilerplate),
            f"the boilerplate field shows {shown!r}, not the path as chosen {str(boilerplate)!r}")
    prefs.find("push button", "&Save").click()
    prefs.gone()
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)

    prefs_ini = read_prefs(s)
    s.check(prefs_ini.get("email") == str(boilerplate),
            f"orvandel.ini holds email={prefs_ini.get('email')!r}, not the path as chosen")
    data = f"{boilerplate.parent}/"
    s.check(prefs_ini.get("Data") == data,
            f"orvandel.ini holds Data={prefs_ini.get('Data')!r}, not the highlighted {data!r}")
    s.check((boilerplate.parent / "product.dat").is_file(),
            "Save did not open product.dat in the new data folder")


DEEP = ("Mail", "Archive", "2026", "Spring", "Orders")  # five levels below the home folder
DECODED = b"<CCLR> Decoded VISA number: 4111111111111111 X 08/29\r\n"


def deep_order_folder(s):
    """An order saved five folders down, among neighbours whose names start alike."""
    folder = s.home.joinpath(*DEEP)
    folder.mkdir(parents=True)
    for near in ("Maps", "Mail/Attic", "Mail/Archive/2025", "Mail/Archive/2026/Summer",
                 "Mail/Archive/2026/Spring/Old"):
        (s.home / near).mkdir(parents=True)
    (folder / "ORDER.TXT").write_bytes((REPO / "fuzz/seeds/email/order.txt").read_bytes())
    return folder


def start_deep_decode(s):
    """The deep order folder, the desk started, and its folder chooser for a decode run."""
    folder = deep_order_folder(s)
    desk = s.start("orvandel")
    main = desk.window("Tessaline Orvandel", role="frame")
    main.menu("&File", "Decode &Email Orders...", "Directory...")
    chooser = desk.window("Choose a Directory containing Email orders", role="dialog")
    return folder, desk, main, chooser


def decode_from_chooser(s, desk, chooser, folder):
    """OK in the folder chooser on the folder reached; the results, no printing."""
    s.check(chooser.find("text", "Folder").text() == str(folder),
            f"the folder chooser's path field shows {chooser.find('text', 'Folder').text()!r}")
    chooser.find("push button", "OK").click()
    chooser.gone()
    results = desk.window("Email Results", role="dialog")
    shown = tuple(results.find("text", n).text().strip()
                  for n in ("Files Examined", "Email files", "Files Processed"))
    s.check(shown == ("1", "1", "1"), f"the decode run shows the counters {shown}")
    results.find("push button", "OK").click()
    results.gone()
    printing = desk.window("Print", role="dialog")
    printing.find("push button", "Cancel").click()
    printing.gone()
    order = (folder / "ORDER.TXT").read_bytes()
    s.check(order.endswith(DECODED), f"the order five folders down was not decoded: {order[-120:]!r}")


@scenario
def deep_folder_decoded_by_typed_path(s):
    folder, desk, main, chooser = start_deep_decode(s)
    path_field = chooser.find("text", "Folder")

    # A folder that is not there is said so, and nothing changes.
    path_field.set_text(str(s.home / "Mail" / "Archive" / "2062") + "\n")
    box = desk.window("Orvandel", role="alert")
    box.find("label", f"There is no folder {s.home / 'Mail' / 'Archive' / '2062'}.")
    s.window_shot(box, "no-such-folder")
    box.find("push button", "OK").click()
    box.gone()
    s.check(chooser.showing(), "the folder chooser closed on a folder that is not there")

    # The path typed with a trailing "/", then Enter: the list opens it, the dialog stays.
    path_field.set_text("~/" + "/".join(DEEP) + "/\n")
    folders = chooser.find("list", "Folders")
    s.wait("the folder list to open the typed folder",
           lambda: folders.items()[-1:] == ["Orders"] and path_field.text() == str(folder))
    s.check(chooser.showing(), "Enter in the path field closed the folder chooser")
    s.window_shot(chooser, "folder-typed")
    decode_from_chooser(s, desk, chooser, folder)
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)


@scenario
def deep_folder_decoded_by_type_ahead(s):
    folder, desk, main, chooser = start_deep_decode(s)
    folders = chooser.find("list", "Folders")
    path_field = chooser.find("text", "Folder")
    s.check(path_field.text() == str(s.home), f"the chooser opens on {path_field.text()!r}")

    # Only the keyboard: the start of each name, then Enter, five times.
    below = s.home
    for typed, name in (("mai", "Mail"), ("arc", "Archive"), ("2026", "2026"), ("sp", "Spring"),
                        ("or", "Orders")):
        chooser.type(typed + "\n")
        below = below / name
        s.wait(f"the folder list to open {below}", lambda: path_field.text() == str(below))
    s.check(chooser.showing(), "Enter in the folder list closed the folder chooser")
    decode_from_chooser(s, desk, chooser, folder)
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)
