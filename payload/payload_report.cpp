/*
 * Reads a payload from end to end to tell whether it would install, and puts the findings into
 * words. CheckUnlocker drives one TInfile through description, logo, items and checksum in that
 * order, filling a CheckReport as it goes, so a damaged payload still yields the details read
 * before the damage. PrintReport turns such a report into "key: value" lines. IsBareProgram stands
 * apart: it uses the ELF headers to tell whether anything lies behind the program's image.
 */
#include "payload/payload_report.h"

#include "payload/infile.h"
#include "payload/item_name.h"

#include "platform/cp1252.h"
#include "platform/file_io.h"
#include "platform/dos_time.h"
#include "platform/hex.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace payload {

CheckReport CheckUnlocker(const std::filesystem::path& path, std::int32_t maxTextSize) {
    CheckReport report;
    TInfile reader(path.string(), maxTextSize);
    if (platform::Status opened = reader.Open(); !opened) {
        report.problem = opened.GetError().Describe();
        return report;
    }
    report.opened = true;
    report.header = reader.Header();
    report.extras = reader.Extras();
    const std::string& text = reader.ReadText();
    // textSize counts the NUL and the string does not: 100 characters need a textSize of 101.
    if (text.size() + 1 != std::size_t(report.header.textSize)) {
        report.problem = "the description text is cut short or lacks its end mark";
    }
    // A payload the unlocker cannot install is as useless as a damaged one.
    if (!IsSafeFolderName(reader.FolderName()) && report.problem.empty())
        report.problem = "folder_name " + platform::Cp1252ToUtf8(reader.FolderName()) +
                         ": the unlocker refuses to install into this folder";
    if (report.header.logoSize != 0) {
        // An error from LoadLogo ends the check, while an empty optional only records a damaged
        // logo and the walk goes on to the items.
        platform::Result<std::optional<Logo>> logo = reader.LoadLogo();
        if (!logo) {
            report.problem = logo.GetError().Describe();
            return report;
        }
        report.hasLogo = logo->has_value();
        if (report.hasLogo) report.logoSummary = LogoSummary(**logo);
        if (!report.hasLogo && report.problem.empty()) report.problem = "the logo is damaged";
    }
    reader.Close();
    if (!reader.ReopenAtItems()) {
        if (report.problem.empty()) report.problem = "the first item cannot be reached";
        return report;
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ItemStep step = reader.NextItem();
        if (step.status == ItemStatus::Unreadable) {
            // The failed record is not in the list, hence the + 1: after two good items this names
            // item 3.
            if (report.problem.empty())
                report.problem = "item " + std::to_string(report.items.size() + 1) +
                                 ": the record is cut short";
            return report;
        }
        if (step.status == ItemStatus::End) break;
        const TItemRecord& e = step.item;
        // An item named as the end mark is no end: the unlocker would stop at it and leave
        // the rest uninstalled, so the item rule below reports it as damage.
        report.items.push_back(e);
        if (const auto refused = CheckItemName(e.name); refused && report.problem.empty())
            report.problem = "item " + platform::Cp1252ToUtf8(e.name) +
                             ": the unlocker refuses to install this name: " + *refused;
        if (e.kind == ItemKind::Folder) continue;
        // The data is read through, not skipped by its size, so a file that ends early shows: with
        // a size of 100000 and 70000 bytes present, got stops at 70000.
        std::uint64_t got = 0;
        while (const std::size_t n = reader.ReadItemData(buffer.data(), buffer.size())) got += n;
        if (got < e.size && report.problem.empty())
            report.problem = "item " + platform::Cp1252ToUtf8(e.name) + ": its data is cut short";
    }
    if (report.items.empty() && report.problem.empty()) report.problem = "the payload holds no item";
    // Needs the finished loop: the reader then stands behind the last item, and the difference is
    // zero only when the block ends there too.
    const std::int64_t after = reader.BlockEnd() - reader.Position();
    if (after != 0 && report.problem.empty())
        report.problem = std::to_string(after) + " bytes lie between the last item and the trailer";
    // Asked last and only of a payload with no other problem, so the more exact message wins.
    // Verdicts other than Damaged pass.
    if (report.problem.empty() && reader.VerifyChecksum() == ChecksumVerdict::Damaged)
        report.problem = "checksum does not match: the file is damaged";
    report.whole = report.problem.empty();
    return report;
}

bool IsBareProgram(const std::filesystem::path& path) {
    // A FIFO or a device given as the unlocker is refused, not waited on.
    std::int64_t fileSize = 0;
    const platform::UniqueFd in = platform::OpenRegularFile(path, O_RDONLY, 0, &fileSize);
    char h[64] = {};
    // All 64 bytes are required, even of a 32-bit program. h[5] is the byte order, and 1 means
    // little-endian, which the readers below assume. The literal is split because "\x7fE" would
    // take the E as another hex digit.
    if (!in || platform::PreadAll(in.Get(), 0, h, sizeof h) != sizeof h ||
        std::string_view(h, 4) != "\x7f" "ELF" || h[5] != 1)
        return false;
    const auto size = std::uint64_t(fileSize);
    const auto u16 = [](const char* p) { return std::uint64_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8); };
    const auto u32 = [](const char* p) { return std::uint64_t(GetU32(p)); };
    const auto u64 = [&](const char* p) { return u32(p) | u32(p + 4) << 32; };
    // The image ends with its section headers, or with the last segment when it has none.
    std::uint64_t end = 0;
    if (h[4] == 2) {   // 64-bit
        // Start of the section header table plus count times entry size, such as 20000 + 30 * 64 =
        // 21920.
        end = u64(h + 40) + u16(h + 60) * u16(h + 58);
        const std::uint64_t phoff = u64(h + 32), phnum = u16(h + 56), phentsize = u16(h + 54);
        std::string ph(std::size_t(phnum * phentsize), '\0');
        // Entries of at least 56 bytes keep the reads at 8 (file offset) and 32 (size in the file)
        // inside each one. A table that fails these tests is passed over, and the section headers
        // alone decide.
        if (phentsize >= 56 && phoff < size && ph.size() <= size &&
            platform::PreadAll(in.Get(), std::int64_t(phoff), ph.data(), ph.size()) == ph.size())
            for (std::uint64_t i = 0; i < phnum; ++i)
                end = std::max(end, u64(ph.data() + i * phentsize + 8) + u64(ph.data() + i * phentsize + 32));
    } else if (h[4] == 1) {   // 32-bit
        end = u32(h + 32) + u16(h + 48) * u16(h + 46);
    } else {
        return false;
    }
    // An image ending at 21920 in a file of 30000 bytes has 8080 bytes behind it, so the answer is
    // false.
    return end >= size;
}

std::string LogoSummary(const Logo& logo) {
    std::string s = std::to_string(logo.Width()) + " x " + std::to_string(logo.Rows()) + ", " +
                    std::to_string(logo.info.biBitCount) + " bits a pixel";
    if (!logo.colours.empty()) s += ", " + std::to_string(logo.colours.size()) + " colours";
    return s;
}

namespace {

// Names come out in the order of the list, and bits it does not name are dropped: cardFlags 5
// gives "visa amex".
std::string Flags(std::uint16_t flags, std::initializer_list<std::pair<std::uint16_t, const char*>> names) {
    std::string out;
    for (const auto& [bit, name] : names)
        if (flags & bit) out += (out.empty() ? "" : " ") + std::string(name);
    return out;
}

std::string DosDate(std::uint32_t stamp) {
    // 0x586F6DAF splits into date 0x586F and time 0x6DAF, which print as 2024-03-15 13:45:30.
    // Seconds are stored halved, so they come out even. Nothing is range-checked: a stamp of 0
    // prints month and day as 00.
    const unsigned time = stamp & 0xFFFF, date = stamp >> 16;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9),
                  (date >> 5) & 0xF, date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    return buf;
}

}  // namespace

void PrintReport(const CheckReport& report, std::ostream& out) {
    const TPayloadHeader& h = report.header;
    const auto text = [](const std::string& s) { return platform::Cp1252ToUtf8(s); };
    // Each key is printed even when its value is empty, so the set of lines stays the same.
    // report.problem and report.whole are not printed here.
    out << "publisher_name: " << text(h.publisherName.Text()) << '\n'
        << "voice_phone: " << text(h.voicePhone.Text()) << '\n'
        << "fax_phone: " << text(h.faxPhone.Text()) << '\n'
        << "email_address: " << text(h.emailAddress.Text()) << '\n'
        << "product_code: " << text(h.productCode.Text()) << '\n'
        << "product_name: " << text(h.productName.Text()) << '\n'
        << "price: " << text(h.priceText.Text()) << '\n'
        << "cards: "
        << Flags(h.cardFlags, {{kCardVisa, "visa"}, {kCardMasterCard, "mastercard"},
                               {kCardAmex, "amex"}, {kCardDiscover, "discover"}})
        << '\n'
        << "order_methods: "
        << Flags(h.orderMethods, {{kOrderByPhone, "phone"}, {kOrderByFax, "fax"},
                                  {kOrderByEmail, "email"}})
        << '\n'
        << "run_option: " << h.runOption << '\n'
        << "folder_name: " << text(h.folderName.Text()) << '\n'
        << "card_key: " << text(h.cardKey.Text()) << '\n'
        << "card_public_key: "
        << (report.extras.cardPublicKey ? CardPublicKeyHex(*report.extras.cardPublicKey)
                                        : std::string())
        << '\n'
        << "checksum: "
        << (report.extras.checksum ? "XXH3-128 " + platform::ToHex(*report.extras.checksum) : std::string())
        << '\n'
        << "logo: " << report.logoSummary << '\n'
        << "install_size: " << h.installSize << '\n'
        << "text_size: " << h.textSize << '\n'
        << "extra_size: " << h.extraSize << '\n'
        << "logo_size: " << h.logoSize << '\n'
        << "items: " << report.items.size() << '\n';
    for (const TItemRecord& e : report.items) {
        // The text has at most 2 + 6 + 1 + 10 + 2 + 19 + 2 = 42 characters. The name, whose length
        // varies, goes to the stream directly.
        char line[64];
        std::snprintf(line, sizeof line, "  %-6s %10u  %s  ", e.kind == ItemKind::File ? "file" : "folder",
                      e.size, DosDate(e.timeStamp).c_str());
        out << line << ShownItemPath(e.name) << '\n';
    }
}

}  // namespace payload
