"""The order desk as the publisher meets it."""

import configparser

from e2e import choose_file, scenario


def read_prefs(s):
    """The [Prefs] section of the desk's settings file."""
    path = s.config / "orvandel.ini"
    s.check(path.is_file(), f"the desk wrote no settings file {path}")
    ini = configparser.ConfigParser()
    ini.optionxform = str
    ini.read_string(path.read_bytes().decode("cp1252"))
    s.check(ini.has_section("Prefs"), f"{path} has no [Prefs] section")
    return ini["Prefs"]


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
    s.check(folder == str(s.config / "orvandel"),
            f"the data folder shows {folder!r}, not the default {s.config / 'orvandel'}")
    prefs.find("push button", "&Cancel").click()
    prefs.gone()

    # Ctrl+P brings it back; Escape does not leave it (only its buttons do) so Cancel again.
    main.press("ctrl+p")
    prefs = desk.window("Preferences", role="dialog")
    prefs.find("push button", "&Cancel").click()
    prefs.gone()

    # The publisher moves the window (there is no window manager: the X server moves it).
    main.move(420, 200)
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)

    prefs_ini = read_prefs(s)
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

    second = s.start("orvandel")
    box = second.window("Orvandel", role="alert")
    box.find("label", "Tessaline Orvandel is already running!")
    box.find("push button", "OK").click()
    second.exit_code(expect=0)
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
    s.check(path_field.text() == str(s.config / "orvandel"),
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
