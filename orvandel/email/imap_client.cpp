// IMAP through libcurl: a folder's messages by UID, its state, its list, its flags.
#include "email/imap_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <memory>

namespace orvandel {
namespace {

size_t Collect(char* data, size_t size, size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

std::string Escape(CURL* curl, const std::string& text) {
    std::unique_ptr<char, void (*)(void*)> escaped(
        curl_easy_escape(curl, text.c_str(), static_cast<int>(text.size())), curl_free);
    return escaped ? std::string(escaped.get()) : std::string();
}

// The value of `key` among "(MESSAGES 3 UIDNEXT 4 UIDVALIDITY 5)".
std::uint32_t StatusItem(const std::string& answer, const std::string& key) {
    const size_t at = answer.find(" " + key + " ");
    const size_t open = answer.find("(" + key + " ");
    const size_t start = at != std::string::npos ? at + key.size() + 2
                         : open != std::string::npos ? open + key.size() + 2 : std::string::npos;
    if (start == std::string::npos) return 0;
    std::uint32_t value = 0;
    std::from_chars(answer.data() + start, answer.data() + answer.size(), value);
    return value;
}

// One word of an IMAP answer: an atom, NIL or a quoted string, from `at` on.
std::string ReadString(const std::string& line, size_t& at) {
    while (at < line.size() && line[at] == ' ') ++at;
    std::string out;
    if (at < line.size() && line[at] == '"') {
        for (++at; at < line.size() && line[at] != '"'; ++at) {
            if (line[at] == '\\' && at + 1 < line.size()) ++at;
            out.push_back(line[at]);
        }
        ++at;
        return out;
    }
    while (at < line.size() && line[at] != ' ') out.push_back(line[at++]);
    return out;
}

}  // namespace

std::string QuoteImapString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') return {};
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

std::vector<std::string> ParseListAnswer(const std::string& answer) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < answer.size()) {
        size_t end = answer.find('\n', start);
        if (end == std::string::npos) end = answer.size();
        std::string line = answer.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("* LIST ", 0) != 0) continue;
        const size_t close = line.find(')');
        if (close == std::string::npos) continue;
        std::string attributes = line.substr(7, close - 7);
        std::transform(attributes.begin(), attributes.end(), attributes.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (attributes.find("\\noselect") != std::string::npos ||
            attributes.find("\\nonexistent") != std::string::npos)
            continue;
        size_t at = close + 1;
        ReadString(line, at);  // the hierarchy delimiter
        std::string name = ReadString(line, at);
        if (!name.empty()) names.push_back(std::move(name));
    }
    return names;
}

std::vector<std::uint32_t> ParseSearchAnswer(const std::string& answer) {
    std::vector<std::uint32_t> uids;
    size_t start = 0;
    while ((start = answer.find("* SEARCH", start)) != std::string::npos) {
        size_t at = start + 8;
        const size_t end = std::min(answer.find('\n', at), answer.size());
        while (at < end) {
            while (at < end && answer[at] == ' ') ++at;
            std::uint32_t value = 0;
            const auto [next, ec] = std::from_chars(answer.data() + at, answer.data() + end, value);
            if (ec != std::errc()) break;
            uids.push_back(value);
            at = static_cast<size_t>(next - answer.data());
        }
        start = end;
    }
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    return uids;
}

std::string UidSet(std::vector<std::uint32_t> uids) {
    std::sort(uids.begin(), uids.end());
    std::string out;
    for (size_t i = 0; i < uids.size();) {
        size_t j = i;
        while (j + 1 < uids.size() && uids[j + 1] == uids[j] + 1) ++j;
        if (!out.empty()) out += ",";
        out += std::to_string(uids[i]);
        if (j > i) out += ":" + std::to_string(uids[j]);
        i = j + 1;
    }
    return out;
}

ImapClient::ImapClient(const MailAccount& account, std::string password)
    : connection_(account, MailConnection::Server::Imap, std::move(password)) {}

std::unique_ptr<ImapClient> ImapClient::Twin() const {
    return std::make_unique<ImapClient>(connection_.Account(), connection_.Password());
}

std::string ImapClient::FolderUrl(const std::string& folder) const {
    return connection_.BaseUrl() + "/" + Escape(const_cast<MailConnection&>(connection_).Handle(), folder);
}

void ImapClient::PrepareCustom(const std::string& folder, const std::string& command, std::string& answer) {
    CURL* curl = connection_.Handle();
    const std::string url = folder.empty() ? connection_.BaseUrl() + "/" : FolderUrl(folder);
    command_ = command;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, command_.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
}

platform::Status ImapClient::Custom(const std::string& folder, const std::string& command,
                                    const std::string& what, std::string& answer) {
    PrepareCustom(folder, command, answer);
    return connection_.Perform(what);
}

bool ImapClient::PrepareExamine(const std::string& folder, std::string& answer) {
    const std::string quoted = QuoteImapString(folder);
    if (quoted.empty()) return false;
    PrepareCustom(folder, "EXAMINE " + quoted, answer);
    return true;
}

platform::Result<std::vector<std::string>> ImapClient::ListFolders() {
    std::string answer;
    if (auto s = Custom("", "LIST \"\" \"*\"", "Listing the folders", answer); !s) return s.GetError();
    return ParseListAnswer(answer);
}

platform::Result<ImapClient::FolderState> ImapClient::Status(const std::string& folder) {
    const std::string quoted = QuoteImapString(folder);
    if (quoted.empty()) return platform::Error{"The folder name cannot be used: " + folder, {}, {}};
    std::string answer;
    if (auto s = Custom("", "STATUS " + quoted + " (MESSAGES UIDNEXT UIDVALIDITY)", "Opening the folder " + folder, answer); !s)
        return s.GetError();
    FolderState state;
    state.uidValidity = StatusItem(answer, "UIDVALIDITY");
    state.uidNext = StatusItem(answer, "UIDNEXT");
    state.messages = StatusItem(answer, "MESSAGES");
    if (state.uidValidity == 0)
        return platform::Error{"The server gave no UIDVALIDITY for the folder " + folder, {}, {}};
    return state;
}

platform::Result<std::vector<std::uint32_t>> ImapClient::SearchUids(const std::string& folder,
                                                                   const std::string& criteria) {
    std::string answer;
    if (auto s = Custom(folder, "UID SEARCH " + criteria, "Searching the folder " + folder, answer); !s)
        return s.GetError();
    return ParseSearchAnswer(answer);
}

void ImapClient::PrepareFetch(const std::string& folder, std::uint32_t validity, std::uint32_t uid,
                              std::string& bytes) {
    bytes.clear();
    CURL* curl = connection_.Handle();
    const std::string url = FolderUrl(folder) + ";UIDVALIDITY=" + std::to_string(validity) +
                            "/;UID=" + std::to_string(uid);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bytes);
}

std::string ImapClient::FetchWhat(const std::string& folder, std::uint32_t uid) {
    return "Reading message " + std::to_string(uid) + " of " + folder;
}

platform::Status ImapClient::Fetch(const std::string& folder, std::uint32_t validity, std::uint32_t uid,
                                   std::string& bytes) {
    PrepareFetch(folder, validity, uid, bytes);
    return connection_.Perform(FetchWhat(folder, uid));
}

platform::Status ImapClient::Examine(const std::string& folder) {
    const std::string quoted = QuoteImapString(folder);
    if (quoted.empty()) return platform::Error{"The folder name cannot be used: " + folder, {}, {}};
    std::string answer;
    return Custom(folder, "EXAMINE " + quoted, "Opening the folder " + folder, answer);
}

platform::Status ImapClient::Store(const std::string& folder, const std::vector<std::uint32_t>& uids,
                                   const std::string& change) {
    if (uids.empty()) return {};
    std::string answer;
    return Custom(folder, "UID STORE " + UidSet(uids) + " " + change, "Setting flags in " + folder, answer);
}

}  // namespace orvandel
