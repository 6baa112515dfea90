// Feeds arbitrary bytes as orvandel.ini: the settings are read, written back (the first
// byte, when odd, marks the card key as changed in this run) and read again, which must
// give the same values; and any text parsed, written and parsed again reads the same.
#include "shell/desk_settings.h"
#include "testsupport/recording_desk_ui.h"
#include "fuzz_check.h"
#include "shell/desk_ui.h"
#include "shell/ini_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what) { fuzz::Fail("settings", what); }

// CardKeyChanged is left out: the caller sets it by hand on one of the two objects only, so it may
// differ after a correct save.
bool Same(const orvandel::DeskSettings& a, const orvandel::DeskSettings& b) {
    return a.email == b.email && a.Sort == b.Sort && a.Data == b.Data && a.MainTop == b.MainTop &&
           a.MainLeft == b.MainLeft && a.CardKey == b.CardKey;
}

void ExpectStableText(std::string_view text) {
    orvandel::IniFile first;
    first.Parse(text);
    orvandel::IniFile second;
    // The second parse starts from the written text, not from the input, because writing may
    // change the form of arbitrary bytes once but must not change it again.
    second.Parse(first.Text());
    if (second.Text() != first.Text()) Fail("a written file reads back as another");
    for (const char* key : {"email", "Sort", "Data", "MainTop", "MainLeft", "CardKey"})
        if (first.Get("Prefs", key) != second.Get("Prefs", key)) Fail("a key reads back as another");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "settings-fuzz-XXXXXX").string();
    // mkdtemp fills in the six X's of the writable string. The new folder becomes the user's
    // configuration folder before any input runs.
    if (!::mkdtemp(pattern.data())) std::abort();
    ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    ExpectStableText(text);

    const std::string path = orvandel::DeskSettings::FilePath();
    {
        // The inner scope closes the file before Load reads it.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!out.flush()) std::abort();
    }
    orvandel::DeskSettings read;
    read.Load();
    // An odd first byte such as 0x31 sets the flag and an even one such as 0x30 clears it, so Save
    // meets both states.
    read.CardKeyChanged = data[0] & 1;
    testsupport::RecordingDeskUi ui;
    read.Save(ui);
    if (ui.messages.size()) Fail("saving to a regular file showed a failure");

    orvandel::DeskSettings again;
    again.Load();
    // Compares the values as they stand after Save with what a fresh object loads from the disk.
    if (!Same(read, again)) Fail("the saved settings read back as others");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Fail("the saved file is gone");
    // The mask 077 keeps the permission bits of the group and of others: mode 0600 leaves 0 and
    // passes, 0644 leaves 044 and fails. Without a card key any mode will do.
    if (!again.CardKey.empty() && (st.st_mode & 077)) Fail("a card key is readable by others");
    return 0;
}
