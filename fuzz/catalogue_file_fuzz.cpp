// Feeds arbitrary bytes as a catalogue and its journal: the first byte picks the change
// (Add, Update, Remove) and the sort order, the next two the journal's length, which is
// followed by the journal and then product.dat. The catalogue is opened (completing or
// dropping the journal), listed and sorted, the change made and the catalogue read again.
#include "catalogue/prod_file.h"
#include "catalogue/product_record.h"
#include "shell/desk_settings.h"
#include "testsupport/recording_desk_ui.h"
#include "fuzz_check.h"
#include "shell/desk_ui.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what) { fuzz::Fail("catalogue", what); }

// Made by the first call and reused for every later input, so product.dat and the journal of one
// input stay on disk until the next overwrites or removes them. mkdtemp replaces the X's in place,
// which is why the pattern is a writable string.
const fs::path& Folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "prod-file-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

// Truncates first, so a short input keeps no tail of a longer earlier one. The flush is checked
// here because a short write would otherwise show up later as a false failure of the catalogue.
void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) std::abort();
}

// The in-use whole records of the file as it stands.
std::size_t RecordsInUse(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t n = 0;
    // The bound drops a last record that is cut short: a file of two and a half records is looked
    // at twice, an empty one not at all.
    for (std::size_t at = 0; at + orvandel::ProductRecord::kSize <= bytes.size();
         at += orvandel::ProductRecord::kSize)
        if (!orvandel::ProductRecord::IsFreeSlot(bytes.data() + at)) ++n;
    return n;
}

const std::string& Key(const orvandel::ProductRecord& r, std::uint16_t sort) {
    return sort == 0 ? r.Code : sort == 1 ? r.Name : r.Price;
}

void ExpectSorted(const orvandel::TProdFile& file, std::uint16_t sort) {
    // The input can also pick sort 3, for which no order is checked; Key would otherwise treat it
    // as price.
    if (sort > 2) return;
    for (std::size_t i = 1; i < file.Count(); ++i)
        if (orvandel::KeyGreater(Key(file.Items(i - 1), sort), Key(file.Items(i), sort)))
            Fail("the list is not in order");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const unsigned change = data[0] % 3;
    orvandel::DeskSettings settings;
    // Both choices come from one byte: 6 gives 6 % 3 = 0, an Add, and (6 >> 2) % 4 = 1, the order
    // by name.
    settings.Sort = static_cast<std::uint16_t>((data[0] >> 2) % 4);
    settings.Data = Folder().string() + "/";
    const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    // Low byte first, and capped at what is left: bytes 0x58 0x02 ask for 600, but with 100 bytes
    // remaining the journal takes all 100 and product.dat is empty.
    const std::size_t journalSize = std::min<std::size_t>(std::size_t(data[1]) | std::size_t(data[2]) << 8, rest.size());

    const fs::path product = orvandel::MakeProductPath(settings);
    const fs::path journal = orvandel::JournalPath(product.string());
    WriteFile(product, rest.substr(journalSize));
    // With no journal bytes there must be no journal file either, since the folder is shared and
    // one left by an earlier input would be read as this input's.
    if (journalSize) WriteFile(journal, rest.substr(0, journalSize));
    else fs::remove(journal);

    testsupport::RecordingDeskUi ui;
    orvandel::TProdFile file(product.string(), settings, ui);
    if (ui.messages.size()) Fail("opening a regular file showed a failure");
    // symlink_status does not follow links, so even a dangling link under the journal's name
    // counts as still there.
    if (fs::exists(fs::symlink_status(journal))) Fail("the journal outlived the open");
    // Counted after the open, so whatever the journal did to the file is already in both numbers;
    // RecordsInUse reads the file on its own as the second opinion.
    const std::size_t before = file.Count();
    if (before != RecordsInUse(product)) Fail("the list does not hold every record in use");
    ExpectSorted(file, settings.Sort);

    // Add takes a new code; Update and Remove change the first listed record, at its place.
    orvandel::ProductRecord record = change != 0 && before ? file.Items(0) : orvandel::ProductRecord{};
    record.Name = "Fuzzed product";
    record.Price = "9.99";
    if (change == 0) record.Code = "FUZZ-1";
    record.Description = "A line.\r\nAnother.";
    // Must be asked before the change: after a successful Add the code is present either way.
    const bool taken = change == 0 && file.HasCode(record.Code);
    const platform::Result<orvandel::Change> outcome = change == 0   ? file.Add(record)
                                                      : change == 1 ? file.Update(record)
                                                                    : file.Remove(record);
    // An empty outcome is a read or write failure, which is always wrong here; a refused change is
    // a valid outcome and is judged below.
    if (!outcome) Fail("a change could not read or write a regular file");
    const bool done = *outcome == orvandel::Change::kMade;
    const bool expected = change == 0 ? !taken : before > 0;
    if (done != expected) Fail("the change did not do what it reported");
    // The open showed no messages, so any counted here belong to the change: none if it was made,
    // at least one if it was refused.
    if (done != (ui.messages.size() == 0)) Fail("a change's outcome and its messages disagree");
    if (!file.Load()) Fail("the changed catalogue could not be read");
    // The one message allowed is the refusal's own, so Load may add none.
    if (ui.messages.size() > (done ? 0 : 1)) Fail("reading the changed catalogue showed a failure");
    const std::size_t after = file.Count();
    // From 3 products, a made Add wants 4, an Update 3 and a Remove 2; a refused change wants 3.
    const std::size_t want = !done ? before : change == 0 ? before + 1 : change == 1 ? before : before - 1;
    if (after != want) Fail("the list has the wrong number of products after the change");
    if (after != RecordsInUse(product)) Fail("the list does not hold every record in use");
    ExpectSorted(file, settings.Sort);
    return 0;
}
