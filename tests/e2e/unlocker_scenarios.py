"""The unlocker as the customer meets it."""

from e2e import scenario
from products import pack_unlocker

CAPTION = "Unlock Kettle Timer for just $24.50"


@scenario
def damaged_unlocker_is_refused(s):
    # A download cut short: the unlocker loses the end of its payload, inside the last
    # file's data, so what it takes for the payload's length is some of that data.
    unlocker = pack_unlocker(s, files={"kettle": b"#!/bin/sh\necho kettle\n",
                                       "zz-notes.txt": b"Z" * 4000})
    whole = unlocker.read_bytes()
    unlocker.write_bytes(whole[:-1000])
    s.run("unlocker-pack", "check", unlocker, expect=1)

    app = s.start(unlocker, cwd=unlocker.parent)
    box = app.window("Error", role="alert")
    box.find("label", "Unlocker is corrupted. Cannot find data. Please download it again.")
    box.find("push button", "OK").click()
    app.exit_code(expect=1)
    s.check(sorted(p.name for p in unlocker.parent.iterdir()) == ["unlocker"],
            f"the damaged unlocker left files behind: {list(unlocker.parent.iterdir())}")


@scenario
def second_unlocker_is_refused(s):
    unlocker = pack_unlocker(s)
    first = s.start(unlocker, cwd=unlocker.parent)
    main = first.window(CAPTION, role="dialog")
    for role, name in (("push button", "Unlock &Now..."), ("push button", "Unlock &Later..."),
                       ("push button", "&Help"), ("push button", "&Quit"),
                       ("text", "Description")):
        main.find(role, name)
    shown = main.find("text", "Description").text()
    s.check(shown == "Times your tea.\n", f"the description box shows {shown!r}")

    second = s.start(unlocker, cwd=unlocker.parent)
    box = second.window("Unlocker Message", role="alert")
    box.find("label", "Unlocker Is Already Running")
    box.find("push button", "OK").click()
    second.exit_code(expect=255)

    # The first copy goes on; Quit ends it normally.
    s.check(main.showing(), "the first unlocker's main dialog went away")
    main.find("push button", "&Quit").click()
    first.exit_code(expect=0)

    # Once it has ended, the unlocker starts again.
    again = s.start(unlocker, cwd=unlocker.parent)
    again.window(CAPTION, role="dialog").find("push button", "&Quit").click()
    again.exit_code(expect=0)
