"""Steps of the order desk that several scenarios take: its settings file, and leaving it."""

import configparser


def read_prefs(s):
    """The [Prefs] section of the desk's settings file."""
    path = s.config / "orvandel.ini"
    s.check(path.is_file(), f"the desk wrote no settings file {path}")
    ini = configparser.ConfigParser()
    ini.optionxform = str
    ini.read_string(path.read_bytes().decode("cp1252"))
    s.check(ini.has_section("Prefs"), f"{path} has no [Prefs] section")
    return ini["Prefs"]


def leave_moved(s, desk, main, x, y):
    """The publisher moves the main window (there is no window manager: the X server moves
    it) and leaves the desk; the settings it wrote on the way out."""
    main.move(x, y)
    main.menu("&File", "E&xit")
    desk.exit_code(expect=0)
    return read_prefs(s)
