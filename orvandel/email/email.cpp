#include "email/email.h"

#include <dirent.h>

#include <algorithm>
#include <memory>

namespace orvandel {
namespace {

int DigitValue(char c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

std::string HexDecode(std::string_view value) {
    std::string out;
    out.reserve(value.size() / 2);
    for (size_t i = 0; i + 1 < value.size(); i += 2)
        out.push_back(static_cast<char>(16 * DigitValue(value[i]) + DigitValue(value[i + 1])));
    return out;
}

bool IsTagContinuation(std::string_view line) {
    if (line.empty()) return false;
    for (char c : line)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::string PadCounter(std::uint16_t value) {
    std::string digits = std::to_string(value);
    if (digits.size() < 7) digits.insert(0, 7 - digits.size(), ' ');
    return digits;
}

bool MatchesTxtPattern(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view ext = name.substr(name.size() - 4);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return ext[0] == '.' && lower(ext[1]) == 't' && lower(ext[2]) == 'x' && lower(ext[3]) == 't';
}

TEmail::TEmail(EmailUi& ui, const DeskSettings& settings, const std::string& name,
               bool wholeFolder, std::vector<CardKeyPair> keyPairs)
    : OrderFileName(name), FolderName(name), WholeFolder(wholeFolder), ui_(ui),
      settings_(settings), keyPairs_(std::move(keyPairs)) {}

void TEmail::Count(std::uint16_t& counter) {
    // The counters are 16 bits wide; a huge folder stops at the top instead of wrapping
    // round to a small number.
    if (counter < 0xFFFF) ++counter;
}

void TEmail::SearchFolder(const std::function<void(const std::string&)>& visit) {
    std::string folder = FolderName;
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    const std::string dirPath = folder.empty() ? std::string("/") : folder;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dirPath.c_str()), ::closedir);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!MatchesTxtPattern(entry->d_name)) continue;
        visit(folder + "/" + entry->d_name);
    }
}

bool TEmail::GatherFiles() {
    if (!WholeFolder) {
        FileList.push_back(OrderFileName);
        FilesExamined = 1;
    } else {
        SearchFolder([this](const std::string& path) {
            Count(FilesExamined);
            OrderFileName = path;
            FileList.push_back(path);
        });
    }
    return !FileList.empty();
}

bool TEmail::OpenOrderFile() {
    if (!OrderFile.Open(OrderFileName)) {
        ui_.Message("Error opening " + OrderFileName);
        return false;
    }
    if (!FindOrderStart()) {
        OrderFile.Close();
        return false;
    }
    return true;
}

bool TEmail::FindOrderStart() {
    std::string line;
    while (OrderFile.ReadLine(line))
        if (line.compare(0, kOrderMarker.size(), kOrderMarker) == 0) return true;
    return false;
}

bool TEmail::ReadTagLine() {
    std::string line;
    while (OrderFile.ReadLine(line)) {
        if (line.empty() || line[0] != '<') continue;
        TagName = line.substr(0, 6);
        TagValue = line.size() > 6 ? line.substr(6) : std::string();
        // The pieces a mail client broke off the line join it again; the first line that
        // is no such piece is left for the next read.
        while (OrderFile.ReadLine(line)) {
            if (!IsTagContinuation(line)) {
                OrderFile.UnreadLine(std::move(line));
                break;
            }
            TagValue.append(line, 0, kTagValueCapacity - std::min(TagValue.size(), kTagValueCapacity));
        }
        return true;
    }
    return false;
}

bool TEmail::EndsScan() const { return TagName.size() < 6 || TagName == kClearTag; }

void TEmail::HexDecode() { TagValue = orvandel::HexDecode(TagValue); }

std::uint16_t TEmail::ShowResults() {
    ui_.ShowResults(PadCounter(FilesExamined), PadCounter(EmailFiles), PadCounter(FilesProcessed));
    return FilesProcessed;
}

}  // namespace orvandel
