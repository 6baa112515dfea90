// Fetching 10,000 messages from a local IMAP server (the tests' own Dovecot, over TLS on
// loopback) into the import, beside the import of the same messages from an mbox file, in
// turns in the same run (fetch, file import, fetch, ...). The messages are those of
// mail_import_bench's mailbox (a): every one an order, plain, quoted-printable or attached.
//
//   mail_fetch_bench [--pairs N] [--messages N]   (10,000 messages unless told)
#include "bench_orders.h"
#include "email/imap_fetch.h"
#include "email/mail_import.h"
#include "support/mail_servers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The index picks both form and shape: with the 100 forms that main passes, messages 0, 100 and
// 200 carry form 0 plain, quoted-printable and attached. The sender and Message-ID hold i itself,
// so messages sharing a form still differ. `forms` must not be empty, as its size is the divisor.
std::string OrderMessage(int i, const std::vector<std::string>& forms) {
    const std::string& form = forms[static_cast<size_t>(i) % forms.size()];
    std::vector<std::string> h = {"From: Customer " + std::to_string(i) + " <c" + std::to_string(i) + "@bench.example>",
                                  "To: orders@example.test", "Date: Tue, 22 Dec 2026 12:00:00 +0000",
                                  "Subject: Order", "Message-ID: <" + std::to_string(i) + "@bench.example>",
                                  "MIME-Version: 1.0"};
    switch (i % 3) {
    case 0:
        h.push_back("Content-Type: text/plain; charset=us-ascii");
        return bench::Message(h, bench::HardWrapped(form, 72));
    case 1:
        h.push_back("Content-Type: text/plain; charset=utf-8");
        h.push_back("Content-Transfer-Encoding: quoted-printable");
        return bench::Message(h, bench::QuotedPrintable(form));
    default:
        h.push_back("Content-Type: multipart/mixed; boundary=\"b\"");
        // Base64 ends its text with a line break, so the closing boundary starts a line of its
        // own, as MIME requires.
        return bench::Message(h, "--b\r\nContent-Type: text/plain\r\n\r\nAttached.\r\n--b\r\n"
                                 "Content-Type: text/plain; name=\"ORDER.TXT\"\r\nContent-Disposition: attachment; "
                                 "filename=\"ORDER.TXT\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                     bench::Base64(form) + "--b--\r\n");
    }
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its own copy, so the caller's list keeps its run order. 3, 1, 2 gives 2, and 4, 1, 3, 2
// gives (2 + 3) / 2 = 2.5. The list must hold a value; main sees to that by keeping pairs at 1 or
// more.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int pairs = 5;
    int messageCount = 10000;
    for (int k = 1; k < argc; ++k) {
        // atoi gives 0 for text that is no number, and max lifts that to 1. An option that comes
        // last without its value fails the k + 1 test and ends in the usage message.
        if (!std::strcmp(argv[k], "--pairs") && k + 1 < argc) pairs = std::max(1, std::atoi(argv[++k]));
        else if (!std::strcmp(argv[k], "--messages") && k + 1 < argc) messageCount = std::max(1, std::atoi(argv[++k]));
        else {
            std::fprintf(stderr, "usage: mail_fetch_bench [--pairs N] [--messages N]\n");
            return 2;
        }
    }
    support::MailServers servers(false);
    if (!servers.Ready()) {
        std::fprintf(stderr, "mail servers: %s\n", servers.Error().c_str());
        return 1;
    }
    std::vector<std::string> forms, messages;
    // Each form costs a write and a read of a temporary file, so 100 are made and the messages
    // share them.
    for (int i = 0; i < 100; ++i) forms.push_back(bench::OrderForm(i));
    for (int i = 0; i < messageCount; ++i) messages.push_back(OrderMessage(i, forms));
    if (!servers.Fill("orders", messages)) return 1;

    const fs::path root = fs::temp_directory_path() / ("fetch-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    const fs::path mbox = root / "Inbox";
    std::ofstream(mbox, std::ios::binary) << bench::Mbox(messages);

    orvandel::MailAccount account;
    account.imapHost = "localhost";
    account.imapPort = servers.Imaps();
    account.user = support::MailServers::Address("orders");
    account.pinnedFingerprint = *orvandel::ParseFingerprint(servers.Fingerprint());
    // Dovecot indexes the new mail on first sight: once, untimed.
    {
        orvandel::ImapClient client(account, support::MailServers::Password("orders"));
        (void)client.SearchUids("INBOX", "ALL");
    }

    std::vector<double> fetch, file, ratios;
    for (int k = 0; k < pairs; ++k) {
        for (int which = 0; which < 2; ++which) {
            const fs::path dir = root / ("run-" + std::to_string(k) + "-" + std::to_string(which));
            fs::create_directories(dir / "orders");
            const auto start = Clock::now();
            orvandel::MailImport import(dir / "orders", dir / orvandel::kImportRecordName, "20270101");
            orvandel::ImportReport report;
            // Side 0 fetches and side 1 reads the mbox. The client and the job live inside the
            // lambda, so making and destroying them counts in the fetch's time.
            auto run = [&]() -> platform::Result<orvandel::ImportReport> {
                if (which != 0) return import.Run({mbox});
                orvandel::ImapClient client(account, support::MailServers::Password("orders"));
                orvandel::ImapFetch job(client, account, dir / orvandel::kFetchRecordName);
                return job.Run(import);
            }();
            if (run) report = std::move(run).Value();
            else report.stoppedBy = run.GetError().Describe();
            const double ms = Ms(Clock::now() - start);
            // A run that stopped early or missed an order did less work than the other side, so it
            // ends the benchmark instead of entering the medians. An error from Run arrives here
            // through stoppedBy.
            if (report.ordersImported != static_cast<size_t>(messageCount) || !report.stoppedBy.empty()) {
                std::fprintf(stderr, "%s: %zu imported: %s\n", which ? "file" : "fetch", report.ordersImported,
                             report.stoppedBy.c_str());
                return 1;
            }
            (which == 0 ? fetch : file).push_back(ms);
            fs::remove_all(dir);
        }
        // Each fetch is divided by the file import run right after it, so a slow spell of the
        // machine tends to hit both. Fetches of 120 and 200 ms beside imports of 100 and 200 ms
        // give 1.2 and 1.0, median 1.1.
        ratios.push_back(fetch.back() / file.back());
    }
    fs::remove_all(root);
    std::printf("%d messages, %d pairs\n", messageCount, pairs);
    std::printf("fetch from IMAP %8.1f ms   file import %8.1f ms   ratio median %5.2f (min %.2f, max %.2f)   goal <= 1.50\n",
                Median(fetch), Median(file), Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
