"""Test products packed into unlocker the way a publisher packs them, with unlocker-pack."""

from pathlib import Path

# A paid product offered by e-mail and fax, two cards.
KETTLE = {
    "publisher_name": "Harrow Lane Software",
    "voice_phone": "+1 555 0100 2000",
    "fax_phone": "+1 555 0100 2001",
    "email_address": "sales@harrow.example",
    "product_code": "KT-200",
    "product_name": "Kettle Timer",
    "price": "24.50",
    "cards": "visa mastercard",
    "order_methods": "fax email",
    "run_option": "3",
    "folder_name": "",
}


def pack_unlocker(s, name="kettle", product=None, files=None, description="Times your tea.\n",
                  said=None):
    """Packs a product into the blank unlocker (programs "unlocker-blank" and "unlocker-pack");
    returns the packed unlocker's path, in a folder of its own under the session's root.
    `files` maps item paths (with "/") to their bytes; the first is the main item. What the
    packer says on its error output is appended to the list `said`, when given."""
    product = dict(KETTLE if product is None else product)
    files = files or {"kettle": b"#!/bin/sh\necho kettle\n", "docs/readme.txt": b"Read me.\r\n"}
    source = s.root / f"{name}-product"
    items = source / "items"
    for path, data in files.items():
        (items / path).parent.mkdir(parents=True, exist_ok=True)
        (items / path).write_bytes(data)
    (source / "description.txt").write_text(description, encoding="utf-8")
    product.update(description="description.txt", items="items", main_item=next(iter(files)).split("/")[0])
    (source / "product.ini").write_text(
        "".join(f"{k} = {v}\n" for k, v in product.items()), encoding="utf-8")
    out = s.root / name / "unlocker"
    out.parent.mkdir(parents=True, exist_ok=True)
    done = s.run("unlocker-pack", "pack", s.programs["unlocker-blank"], source / "product.ini", out)
    if said is not None:
        said.append(done.stderr)
    return Path(out)
