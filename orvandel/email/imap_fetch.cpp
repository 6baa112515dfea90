// Fetching orders from the mail server: the folder's new messages, by UID, into the import.
#include "email/imap_fetch.h"
#include "shell/desk_ui.h"

#include "platform/atomic_file.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

namespace orvandel {
namespace fs = std::filesystem;
namespace {

// How often the place and the flags are brought up to date during a fetch. A crash between
// two leaves at most that much to be read again (the import's record skips what it holds).
// By time alone: each settling syncs the orders' file system, which costs the same for ten
// messages as for ten thousand.
constexpr auto kSettleInterval = std::chrono::seconds(2);
constexpr std::size_t kProgressStep = 5;
constexpr std::uint32_t kSearchWindow = 1000;
// How many connections read messages at once.
constexpr std::size_t kConnections = 6;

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

// The reading half of a fetch: connections of its own, driven by one curl multi handle on a
// thread of its own, each reading its next message, handed on in UID order through a short
// queue. The import runs on the caller's thread meanwhile, so that neither waits for the
// other; the queue keeps the memory of a fetch the same however large the folder.
class ImapFetch::Reader {
public:
    struct Arrival {
        std::uint32_t uid = 0;
        std::string bytes;
    };

    Reader(const ImapClient& client, const MailAccount& account, std::size_t connections) : account_(account) {
        for (std::size_t k = 0; k < std::max<std::size_t>(1, connections); ++k) {
            Slot slot;
            slot.client = client.Twin();
            // Asked on the reading thread: the caller's own question (which may need its
            // window) is asked on the caller's thread, which tells this one through stop_.
            slot.client->Connection().SetKeepGoing([this] { return !stop_.load(); });
            slots_.push_back(std::move(slot));
        }
    }
    ~Reader() { Stop(); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Opens the connections; the reading waits for Give.
    void Start() { thread_ = std::thread([this] { Work(); }); }
    // What to read: `todo` of the folder whose UIDVALIDITY is `validity`, in UID order.
    void Give(std::uint32_t validity, std::vector<std::uint32_t> todo, std::unordered_set<std::uint32_t> wasUnseen) {
        {
            std::lock_guard lock(mutex_);
            validity_ = validity;
            todo_ = std::move(todo);
            wasUnseen_ = std::move(wasUnseen);
            given_ = true;
        }
        room_.notify_all();
    }
    // Ends the reading (transfers under way are broken off) and waits for the thread.
    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        room_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    enum class Got { Message, Waiting, End };
    // The next message in UID order, waiting at most `wait` for it; End once the reading
    // has ended (read all, failed or stopped) and every message read was handed on.
    Got Next(Arrival& out, std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        if (!ready_.wait_for(lock, wait, [this] { return !queue_.empty() || done_; })) return Got::Waiting;
        if (queue_.empty()) return Got::End;
        out = std::move(queue_.front());
        queue_.pop_front();
        queuedBytes_ -= out.bytes.size();
        lock.unlock();
        room_.notify_one();
        return Got::Message;
    }

    // After Stop: why the reading ended early (empty when it did not), whether it was cancelled.
    const std::string& Failure() const { return failure_; }
    bool Cancelled() const { return cancelled_; }
    // The messages read on a connection that had to be made anew, and so with the folder
    // selected read-write: their \Seen flag may have been set by the reading.
    std::vector<std::uint32_t> TakeMaybeSeen() {
        std::lock_guard lock(mutex_);
        return std::exchange(maybeSeen_, {});
    }

private:
    struct Slot {
        std::unique_ptr<ImapClient> client;
        std::uint32_t uid = 0;
        std::string bytes;
        std::string answer;
        bool busy = false;
        bool examined = false;
    };
    // How far the reading goes ahead of the import: so many messages, or so many bytes of
    // them (a few large attachments), whichever comes first.
    static constexpr std::size_t kQueued = 256;
    static constexpr std::size_t kQueuedBytes = 32u << 20;
    bool Full() const { return queue_.size() >= kQueued || queuedBytes_ >= kQueuedBytes; }

    CURL* Handle(Slot& slot) { return slot.client->Connection().Handle(); }

    void Work() {
        try {
            multi_ = curl_multi_init();
            if (!multi_) {
                failure_ = "libcurl cannot start.";
            } else if (Open()) {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [this] { return given_ || stop_.load(); });
                const bool go = given_ && !stop_;
                lock.unlock();
                if (go) Read();
            }
        } catch (const std::exception& e) {
            failure_ = e.what();
        }
        for (Slot& slot : slots_)
            if (slot.busy) curl_multi_remove_handle(multi_, Handle(slot));
        if (multi_) curl_multi_cleanup(multi_);
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ready_.notify_all();
    }

    // Runs the multi handle once, waiting up to `waitMs` for the servers when nothing is to
    // be done; `finished` gets each slot whose transfer ended, with its result.
    template <typename Finished>
    void Turn(int waitMs, Finished finished) {
        int running = 0;
        curl_multi_perform(multi_, &running);
        bool any = false;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // The message does not outlive the removal of its handle.
            CURL* const handle = msg->easy_handle;
            const CURLcode result = msg->data.result;
            for (Slot& slot : slots_) {
                if (!slot.busy || Handle(slot) != handle) continue;
                curl_multi_remove_handle(multi_, handle);
                slot.busy = false;
                any = true;
                finished(slot, result);
                break;
            }
        }
        if (!any && running > 0) curl_multi_poll(multi_, nullptr, 0, waitMs, nullptr);
    }

    // Opens the folder read-only (EXAMINE) on every connection at once, on the connection
    // the multi handle keeps for each (an easy handle's own transfer would open another).
    // Reading leaves the flags as they are then. A connection that the server refuses
    // (it allows a user only so many) leaves the others to do the work.
    bool Open() {
        const std::string what = "Opening the folder " + account_.folder;
        for (Slot& slot : slots_) {
            if (!slot.client->PrepareExamine(account_.folder, slot.answer)) {
                failure_ = "The folder name cannot be used: " + account_.folder;
                return false;
            }
            if (auto ready = slot.client->Connection().Begin(what); !ready) {
                failure_ = ready.GetError().what;
                return false;
            }
            curl_multi_add_handle(multi_, Handle(slot));
            slot.busy = true;
        }
        std::string firstError;
        while (!stop_ && std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.busy; })) {
            Turn(200, [&](Slot& slot, CURLcode result) {
                const platform::Status opened = slot.client->Connection().Finish(result, what);
                slot.examined = opened.Ok();
                if (!opened && firstError.empty()) firstError = opened.GetError().what;
            });
        }
        if (std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.examined; })) {
            if (stop_) cancelled_ = true;
            else failure_ = firstError;
            return false;
        }
        return true;
    }

    void Read() {
        const std::string lost = " The orders fetched so far are kept; the next fetch goes on from there.";
        std::map<std::uint32_t, std::string> arrived;  // read, waiting for the ones before them
        std::size_t sent = 0, handed = 0;
        while (handed < todo_.size() && failure_.empty() && !cancelled_) {
            if (stop_) {
                cancelled_ = true;
                break;
            }
            {
                // No more is read while the import has enough to do.
                std::unique_lock lock(mutex_);
                room_.wait_for(lock, std::chrono::milliseconds(50), [this] { return !Full() || stop_; });
                if (Full()) continue;
            }
            for (Slot& slot : slots_) {
                if (slot.busy || !slot.examined || sent >= todo_.size()) continue;
                slot.uid = todo_[sent++];
                slot.client->PrepareFetch(account_.folder, validity_, slot.uid, slot.bytes);
                (void)slot.client->Connection().Begin(ImapClient::FetchWhat(account_.folder, slot.uid));
                curl_multi_add_handle(multi_, Handle(slot));
                slot.busy = true;
            }
            Turn(200, [&](Slot& slot, CURLcode result) {
                MailConnection& c = slot.client->Connection();
                const platform::Status s = c.Finish(result, ImapClient::FetchWhat(account_.folder, slot.uid));
                // A connection made anew selected the folder read-write: the message may be
                // marked seen now (it is put back), and the connection reads no more.
                if (c.NewConnection()) {
                    slot.examined = false;
                    if (wasUnseen_.count(slot.uid)) {
                        std::lock_guard lock(mutex_);
                        maybeSeen_.push_back(slot.uid);
                    }
                }
                if (!s) {
                    if (c.Cancelled() || stop_) cancelled_ = true;
                    else if (failure_.empty()) failure_ = s.GetError().what + lost;
                } else {
                    arrived[slot.uid] = std::move(slot.bytes);
                }
            });
            // The messages that arrived, in UID order, as far as none is missing.
            std::size_t handedNow = 0;
            {
                std::lock_guard lock(mutex_);
                for (auto it = arrived.begin(); handed < todo_.size() && it != arrived.end() && it->first == todo_[handed];
                     it = arrived.erase(it), ++handed, ++handedNow) {
                    queuedBytes_ += it->second.size();
                    queue_.push_back(Arrival{it->first, std::move(it->second)});
                }
            }
            if (handedNow) ready_.notify_one();
            const bool waiting = std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.busy; });
            if (!waiting && handed < todo_.size() && failure_.empty() && !cancelled_ && !handedNow &&
                (sent >= todo_.size() ||
                 std::none_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.examined; })))
                failure_ = "The connection to " + account_.imapHost + " was lost." + lost;
        }
    }

    const MailAccount& account_;
    // Given once, before the reading begins.
    std::uint32_t validity_ = 0;
    std::vector<std::uint32_t> todo_;
    std::unordered_set<std::uint32_t> wasUnseen_;
    bool given_ = false;
    std::vector<Slot> slots_;
    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Written by the reading thread alone; read by the caller after Stop.
    std::string failure_;
    bool cancelled_ = false;

    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<Arrival> queue_;
    std::size_t queuedBytes_ = 0;
    std::vector<std::uint32_t> maybeSeen_;
    bool done_ = false;
};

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
    // When the folder may hold new messages, the connections that read them log in and
    // open it while the new ones are searched for.
    std::unique_ptr<Reader> reader;
    const auto startReader = [&](std::size_t count) {
        reader = std::make_unique<Reader>(client_, account_, std::min(kConnections, count));
        reader->Start();
    };
    if (state->uidNext > place.lastUid + 1) startReader(state->uidNext - place.lastUid - 1);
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
    std::unordered_set<std::uint32_t> wasUnseen(unseen.begin(), unseen.end());

    auto lastSettle = std::chrono::steady_clock::now();
    const auto settle = [&] {
        if (auto flushed = import.Flush(); !flushed) stop(import.StopText(flushed.GetError()));
        stop(SettleFlags());
        stop(SavePlace(place));
        lastSettle = std::chrono::steady_clock::now();
    };
    if (todo.empty()) {
        if (reader) reader->Stop();
        if (progress) progress->Progress(0, 0);
        settle();
        return report;
    }

    const std::string where = account_.folder + " on " + account_.imapHost + ", message ";
    const auto& keepGoing = client_.Connection().KeepGoing();
    std::size_t imported = 0;
    bool importStopped = false;
    try {
        if (!reader) startReader(todo.size());
        reader->Give(place.validity, todo, std::move(wasUnseen));
        Reader::Arrival message;
        while (imported < todo.size()) {
            const Reader::Got got = reader->Next(message, std::chrono::milliseconds(100));
            if (got == Reader::Got::End) break;
            if (got == Reader::Got::Waiting) {
                // The caller is asked now and then while the server is slow to answer.
                if (keepGoing && !keepGoing()) {
                    report.cancelled = true;
                    break;
                }
                continue;
            }
            if (progress && imported % kProgressStep == 0 && !progress->Progress(imported, todo.size())) {
                report.cancelled = true;
                break;
            }
            const std::size_t before = report.ordersImported;
            if (auto taken = import.Import(message.bytes, where + std::to_string(message.uid), report); !taken) {
                // An order file that cannot be written ends the fetch; the message is read again next time.
                stop(import.StopText(taken.GetError()));
                importStopped = true;
                break;
            }
            if (report.ordersImported > before) ordersRead_.push_back(message.uid);
            place.lastUid = message.uid;
            ++imported;
            if (std::chrono::steady_clock::now() - lastSettle >= kSettleInterval) {
                const std::vector<std::uint32_t> maybeSeen = reader->TakeMaybeSeen();
                unseenRead_.insert(unseenRead_.end(), maybeSeen.begin(), maybeSeen.end());
                settle();
            }
        }
        if (progress && imported == todo.size()) progress->Progress(todo.size(), todo.size());
    } catch (const std::exception& e) {
        // Anything unforeseen ends the fetch as a failure does; what was fetched is settled.
        stop(e.what());
        importStopped = true;
    }
    if (!reader) {
        settle();
        return report;
    }
    reader->Stop();
    if (imported < todo.size() && !report.cancelled && !importStopped) {
        if (reader->Cancelled()) report.cancelled = true;
        else stop(reader->Failure());
    }
    const std::vector<std::uint32_t> maybeSeen = reader->TakeMaybeSeen();
    unseenRead_.insert(unseenRead_.end(), maybeSeen.begin(), maybeSeen.end());
    settle();
    return report;
}

}  // namespace orvandel
