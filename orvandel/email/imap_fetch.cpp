// Fetching orders from the mail server: the folder's new messages, by UID, into the import.
#include "email/imap_fetch.h"

#include "platform/atomic_file.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <unordered_set>

namespace orvandel {
namespace fs = std::filesystem;
namespace {

// How often the place and the flags are brought up to date during a fetch. A crash between
// two leaves at most that much to be read again (the import's record skips what it holds).
constexpr auto kSettleInterval = std::chrono::seconds(2);
constexpr std::size_t kSettleMessages = 500;
constexpr std::size_t kProgressStep = 5;
constexpr std::uint32_t kSearchWindow = 1000;

std::uint32_t ReadNumber(const std::string& text) {
    std::uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

std::vector<std::string> ReadLines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

ImapFetch::ImapFetch(ImapClient& client, const MailAccount& account, fs::path fetchRecord)
    : client_(client), account_(account), record_(std::move(fetchRecord)) {}

std::string ImapFetch::RecordKey() const {
    return account_.user + "\t" + account_.imapHost + "\t" + std::to_string(account_.imapPort) + "\t" +
           account_.folder;
}

ImapFetch::Place ImapFetch::LoadPlace() const {
    const std::string key = RecordKey() + "\t";
    Place place;
    for (const std::string& line : ReadLines(record_)) {
        if (line.rfind(key, 0) != 0) continue;
        const std::vector<std::string> rest = SplitTabs(line.substr(key.size()));
        if (rest.size() < 2) continue;
        place.validity = ReadNumber(rest[0]);
        place.lastUid = ReadNumber(rest[1]);
    }
    return place;
}

std::string ImapFetch::SavePlace(const Place& place) const {
    const std::string key = RecordKey() + "\t";
    std::string text;
    for (const std::string& line : ReadLines(record_))
        if (line.rfind(key, 0) != 0) text += line + "\r\n";
    text += key + std::to_string(place.validity) + "\t" + std::to_string(place.lastUid) + "\r\n";
    if (std::error_code ec = platform::WriteFileAtomically(record_, text))
        return "Cannot write " + record_.string() + ": " + ec.message() +
               ". The next fetch reads these messages again (orders already imported are skipped).";
    return {};
}

std::string ImapFetch::SettleFlags() {
    std::string error;
    const auto note = [&error](const platform::Status& s) {
        if (!s && error.empty()) error = s.GetError().what;
    };
    if (!account_.markSeen) {
        note(client_.Store(account_.folder, unseenRead_, "-FLAGS.SILENT (\\Seen)"));
    } else {
        // The orders stay seen; every other message goes back to unseen.
        std::vector<std::uint32_t> others;
        const std::unordered_set<std::uint32_t> orders(ordersRead_.begin(), ordersRead_.end());
        for (std::uint32_t uid : unseenRead_)
            if (!orders.count(uid)) others.push_back(uid);
        note(client_.Store(account_.folder, others, "-FLAGS.SILENT (\\Seen)"));
        note(client_.Store(account_.folder, ordersRead_, "+FLAGS.SILENT (\\Seen)"));
    }
    if (!account_.keyword.empty() && IsImapKeyword(account_.keyword))
        note(client_.Store(account_.folder, ordersRead_, "+FLAGS.SILENT (" + account_.keyword + ")"));
    unseenRead_.clear();
    ordersRead_.clear();
    return error.empty() ? error : "The flags of some messages could not be put back: " + error;
}

ImportReport ImapFetch::Run(MailImport& import, ImportProgress* progress) {
    import.Begin();
    ImportReport report;
    const auto stop = [&report](const std::string& text) {
        if (text.empty()) return;
        report.stoppedBy += (report.stoppedBy.empty() ? "" : "\n") + text;
    };

    Place place = LoadPlace();
    const auto state = client_.Status(account_.folder);
    if (!state) {
        stop(state.GetError().what);
        return report;
    }
    // A folder whose UIDVALIDITY changed was made anew: read from its start, and let the
    // import's record tell the orders already imported.
    if (place.validity != state->uidValidity) place = Place{state->uidValidity, 0};
    // The UIDs are asked for a window at a time: libcurl takes an answer line of limited
    // length, and a SEARCH answer is one line.
    std::vector<std::uint32_t> todo, unseen;
    const std::uint32_t end = std::max(state->uidNext, place.lastUid + 1);
    for (std::uint32_t from = place.lastUid + 1;; from += kSearchWindow) {
        const bool last = end - from <= kSearchWindow;
        const std::string range = "UID " + std::to_string(from) + ":" + (last ? std::string("*") : std::to_string(from + kSearchWindow - 1));
        auto uids = client_.SearchUids(account_.folder, range);
        // Reading a message sets its \Seen flag; those that were unseen are put back after.
        auto notSeen = client_.SearchUids(account_.folder, "UNSEEN " + range);
        if (!uids || !notSeen) {
            stop((!uids ? uids.GetError() : notSeen.GetError()).what);
            return report;
        }
        // "n:*" also names the last message when every UID is below n.
        for (std::uint32_t uid : *uids)
            if (uid > place.lastUid && (todo.empty() || uid > todo.back())) todo.push_back(uid);
        unseen.insert(unseen.end(), notSeen->begin(), notSeen->end());
        if (last) break;
    }
    const std::unordered_set<std::uint32_t> wasUnseen(unseen.begin(), unseen.end());

    auto lastSettle = std::chrono::steady_clock::now();
    std::size_t sinceSettle = 0;
    const auto settle = [&] {
        stop(import.Flush());
        stop(SettleFlags());
        stop(SavePlace(place));
        lastSettle = std::chrono::steady_clock::now();
        sinceSettle = 0;
    };

    const std::string where = account_.folder + " on " + account_.imapHost + ", message ";
    std::string bytes;
    try {
        for (std::size_t i = 0; i < todo.size(); ++i) {
            if (progress && i % kProgressStep == 0 && !progress->Progress(i, todo.size())) {
                report.cancelled = true;
                break;
            }
            const std::uint32_t uid = todo[i];
            if (auto s = client_.Fetch(account_.folder, place.validity, uid, bytes); !s) {
                if (client_.Connection().Cancelled()) report.cancelled = true;
                else stop(s.GetError().what + " The orders fetched so far are kept; the next fetch goes on from there.");
                break;
            }
            if (wasUnseen.count(uid)) unseenRead_.push_back(uid);
            const std::size_t before = report.ordersImported;
            import.Import(bytes, where + std::to_string(uid), report);
            if (report.ordersImported > before) ordersRead_.push_back(uid);
            place.lastUid = uid;
            if (++sinceSettle >= kSettleMessages || std::chrono::steady_clock::now() - lastSettle >= kSettleInterval)
                settle();
        }
        if (progress && !report.cancelled && report.stoppedBy.empty()) progress->Progress(todo.size(), todo.size());
    } catch (const std::exception& e) {
        // An order file that cannot be written ends the fetch; the message is read again next time.
        stop(e.what());
    }
    settle();
    return report;
}

}  // namespace orvandel
