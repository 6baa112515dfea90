#pragma once

#include "shell/desk_ui.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvandel {

// The desk's settings, in memory for the whole run; read once at start-up from
// "orvandel.ini" in the configuration folder and written back once at the end.
struct DeskSettings {
    std::string email;      // boilerplate file of e-mail replies; empty = none chosen
    std::uint16_t Sort = 1; // catalogue order: 0 code, 1 name, 2 price
    std::string Data;       // the data folder, normally ending with "/"
    std::uint16_t MainTop = 110;
    std::uint16_t MainLeft = 300;
    // The card number key text; read at Load and written by Save only once it has been
    // changed in this run (CardKeyChanged). Empty means the shared default key.
    std::string CardKey;
    bool CardKeyChanged = false;
    // The import's choice, kept from one run to the next in section "Import": the mailboxes
    // (key "Mailboxes", their number, then "Mailbox1", "Mailbox2", ...) and the orders
    // folder ("Orders"); empty until the import dialog has been used.
    std::vector<std::string> ImportSources;
    std::string ImportOrders;

    // The settings file: the configuration folder followed by "orvandel.ini".
    static std::string FilePath();
    // The default data folder: the configuration folder followed by "orvandel/".
    static std::string DefaultData();

    // Defaults of a first start, then every key the file holds. A missing key, or a value
    // that is not a number from 0 to 65535, takes the default of a file lacking the key.
    void Load();
    // Writes the five keys into section "Prefs" (and CardKey when it was changed), leaving
    // everything else in the file as it was; a file that holds a key text is readable by
    // its owner only. A file that cannot be created is not saved and not reported; one that cannot be
    // replaced, or something other than a regular file in its place, is reported as
    // "Unable to write to " followed by its path. A symbolic link in its place is kept and
    // the file it leads to rewritten; one that leads nowhere is reported so too.
    void Save(DeskUi& ui) const;
};

// The data folder, `Data` with a trailing "/" whether or not it was stored with one (an
// edited settings file may lack it); empty when `Data` is.
std::string DataFolder(const DeskSettings& settings);

// "product.dat" in the data folder.
std::string MakeProductPath(const DeskSettings& settings);

// Reads a stored integer as the desk does: decimal, or hexadecimal after "0x". Nothing
// when it is not a number or lies outside 0 to 65535.
bool ReadWord(const std::string& text, std::uint16_t& value);

}  // namespace orvandel
