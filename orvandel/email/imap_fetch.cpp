// Fetching orders from the mail server: the folder's new messages, by UID, into the import.
#include "email/imap_fetch.h"
#include "shell/desk_ui.h"

#include "platform/atomic_file.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <map>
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
// How many connections read messages at once.
constexpr std::size_t kConnections = 4;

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
    if (platform::Status saved = platform::WriteFileAtomically(record_, text); !saved)
        return ErrorText(platform::Error{"Cannot write", record_, saved.GetError().reason}) +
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

// The messages in flight on the connections of a fetch, handed to the import in UID order.
struct ImapFetch::Pool {
    struct Slot {
        std::unique_ptr<ImapClient> client;
        std::uint32_t uid = 0;
        std::string bytes;
        bool busy = false;
        bool examined = false;
    };
    std::vector<Slot> slots;
    CURLM* multi = nullptr;
    ~Pool() {
        if (!multi) return;
        for (Slot& s : slots)
            if (s.busy) curl_multi_remove_handle(multi, s.client->Connection().Handle());
        curl_multi_cleanup(multi);
    }
};

// EXAMINE on the connection the multi handle keeps for `client` (an easy handle's own
// transfer would open a connection of its own).
platform::Status ImapFetch::Examine(Pool& pool, ImapClient& client) {
    std::string answer;
    const std::string what = "Opening the folder " + account_.folder;
    if (!client.PrepareExamine(account_.folder, answer))
        return platform::Error{"The folder name cannot be used: " + account_.folder, {}, {}};
    MailConnection& c = client.Connection();
    if (auto ready = c.Begin(what); !ready) return ready;
    curl_multi_add_handle(pool.multi, c.Handle());
    for (;;) {
        int running = 0;
        curl_multi_perform(pool.multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(pool.multi, &queued)) {
            if (msg->msg != CURLMSG_DONE || msg->easy_handle != c.Handle()) continue;
            const CURLcode code = msg->data.result;
            curl_multi_remove_handle(pool.multi, c.Handle());
            return c.Finish(code, what);
        }
        curl_multi_poll(pool.multi, nullptr, 0, 200, nullptr);
    }
}

platform::Result<ImportReport> ImapFetch::Run(MailImport& import, ImportProgress* progress) {
    if (auto begun = import.Begin(); !begun) return begun.GetError();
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
        const std::string range =
            "UID " + std::to_string(from) + ":" + (last ? std::string("*") : std::to_string(from + kSearchWindow - 1));
        auto uids = client_.SearchUids(account_.folder, range);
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
        if (auto flushed = import.Flush(); !flushed) stop(import.StopText(flushed.GetError()));
        stop(SettleFlags());
        stop(SavePlace(place));
        lastSettle = std::chrono::steady_clock::now();
        sinceSettle = 0;
    };

    // Several connections read at once, each its next message: the server's answers, not
    // the round trips, then set the pace. The folder is opened read-only on each, so that
    // reading leaves the flags as they are.
    Pool pool;
    pool.multi = curl_multi_init();
    const std::size_t connections = std::max<std::size_t>(1, std::min<std::size_t>(kConnections, todo.size()));
    for (std::size_t k = 0; k < connections; ++k) {
        Pool::Slot slot;
        slot.client = client_.Twin();
        slot.client->Connection().SetKeepGoing(client_.Connection().KeepGoing());
        pool.slots.push_back(std::move(slot));
    }
    // Each connection opens the folder before any reads (a server allows a user only so many
    // connections: one more that it refuses leaves the others to do the work).
    for (Pool::Slot& slot : pool.slots) {
        const platform::Status opened = Examine(pool, *slot.client);
        slot.examined = opened.Ok();
        if (!opened && &slot == &pool.slots.front()) {
            stop(opened.GetError().what);
            settle();
            return report;
        }
    }
    const std::string where = account_.folder + " on " + account_.imapHost + ", message ";
    std::map<std::uint32_t, std::string> arrived;  // read, waiting for the ones before them
    std::size_t sent = 0, imported = 0;
    bool failed = false;
    try {
        while (imported < todo.size() && !failed && !report.cancelled) {
            for (Pool::Slot& slot : pool.slots) {
                if (slot.busy || sent >= todo.size() || failed || !slot.examined) continue;
                slot.uid = todo[sent++];
                slot.client->PrepareFetch(account_.folder, place.validity, slot.uid, slot.bytes);
                (void)slot.client->Connection().Begin(ImapClient::FetchWhat(account_.folder, slot.uid));
                curl_multi_add_handle(pool.multi, slot.client->Connection().Handle());
                slot.busy = true;
            }
            if (failed) break;
            int running = 0;
            curl_multi_perform(pool.multi, &running);
            int queued = 0;
            bool any = false;
            while (CURLMsg* msg = curl_multi_info_read(pool.multi, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                any = true;
                // The message does not outlive the removal of its handle.
                CURL* const handle = msg->easy_handle;
                const CURLcode result = msg->data.result;
                for (Pool::Slot& slot : pool.slots) {
                    if (!slot.busy || slot.client->Connection().Handle() != handle) continue;
                    curl_multi_remove_handle(pool.multi, handle);
                    slot.busy = false;
                    MailConnection& c = slot.client->Connection();
                    const platform::Status s = c.Finish(result, ImapClient::FetchWhat(account_.folder, slot.uid));
                    // A connection made anew selected the folder read-write: the message may be
                    // marked seen now (it is put back), and the connection reads no more.
                    if (c.NewConnection()) {
                        slot.examined = false;
                        if (wasUnseen.count(slot.uid)) unseenRead_.push_back(slot.uid);
                    }
                    if (!s) {
                        if (c.Cancelled()) report.cancelled = true;
                        else if (!failed)
                            stop(s.GetError().what + " The orders fetched so far are kept; the next fetch goes on from there.");
                        failed = true;
                    } else {
                        arrived[slot.uid] = std::move(slot.bytes);
                    }
                    break;
                }
            }
            // The messages that arrived, in UID order, as far as none is missing.
            while (imported < todo.size() && arrived.count(todo[imported])) {
                if (progress && imported % kProgressStep == 0 && !progress->Progress(imported, todo.size())) {
                    report.cancelled = true;
                    break;
                }
                const std::uint32_t uid = todo[imported];
                const std::size_t before = report.ordersImported;
                if (auto taken = import.Import(arrived[uid], where + std::to_string(uid), report); !taken) {
                    // An order file that cannot be written ends the fetch; the message is read again next time.
                    stop(import.StopText(taken.GetError()));
                    failed = true;
                    break;
                }
                arrived.erase(uid);
                if (report.ordersImported > before) ordersRead_.push_back(uid);
                place.lastUid = uid;
                ++imported;
                if (++sinceSettle >= kSettleMessages || std::chrono::steady_clock::now() - lastSettle >= kSettleInterval)
                    settle();
            }
            const bool waiting = std::any_of(pool.slots.begin(), pool.slots.end(), [](const Pool::Slot& o) { return o.busy; });
            if (!waiting && !any && imported < todo.size() && !report.cancelled && !failed &&
                (sent >= todo.size() || std::none_of(pool.slots.begin(), pool.slots.end(),
                                                     [](const Pool::Slot& o) { return o.examined; }))) {
                stop("The connection to " + account_.imapHost +
                     " was lost. The orders fetched so far are kept; the next fetch goes on from there.");
                failed = true;
            }
            if (!any && running > 0) curl_multi_poll(pool.multi, nullptr, 0, 200, nullptr);
        }
        if (progress && imported == todo.size()) progress->Progress(todo.size(), todo.size());
    } catch (const std::exception& e) {
        // Anything unforeseen ends the fetch as a failure does; what was fetched is settled.
        stop(e.what());
    }
    settle();
    return report;
}

}  // namespace orvandel
