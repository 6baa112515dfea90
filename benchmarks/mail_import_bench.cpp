// Importing a mailbox of 10,000 messages, against `cat` reading the same mailbox four times,
// run in turns (import, cat x 4, import, cat x 4, ...) so that both see the same machine.
// Two mailboxes: (a) every message an order; (b) what an order address really gets, one
// order in ten among replies, newsletters and HTML mail, some with attachments. A third
// timing, a bare loop creating 10,000 small files in a fresh folder, is the floor for (a):
// the file system's own cost of the order files, whatever the import does; GMime's bare
// parse of each mailbox is the floor of reading every message's structure.
//
//   mail_import_bench [--pairs N] [--only a|b]
//   mail_import_bench --peaks
//   mail_import_bench --make a|b MESSAGES FILE
//   mail_import_bench --import FILE
//
// --peaks makes each mailbox at 10,000 and 100,000 messages and prints the peak memory of
// an import of each, run as a process of its own (the kernel's ru_maxrss); the import reads
// a mailbox in pieces, so the peak should not grow with it (goal: 100 MiB at 100,000).
// --only runs nothing but N imports of that mailbox, for a profiler. --make writes one
// mailbox of that many messages and --import imports one once, each a process of its own,
// so that the import's peak memory (`/usr/bin/time -v`) is its own, not the generator's.
#include "bench_orders.h"
#include "email/mail_import.h"

#include <gmime/gmime.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

int kMessages = 10000;   // --make changes it
constexpr int kForms = 100;  // distinct order forms; each message has its own Message-ID
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::vector<std::string> Head(int i, const std::string& from, const std::string& subject,
                              std::vector<std::string> extra) {
    std::vector<std::string> h = {"From: " + from, "To: orders@bench.example",
                                  "Date: Tue, 22 Dec 2026 12:" + std::to_string(10 + i % 50) + ":00 +0000",
                                  "Subject: " + subject,
                                  "Message-ID: <" + std::to_string(i) + "@bench.example>",
                                  "MIME-Version: 1.0"};
    h.insert(h.end(), extra.begin(), extra.end());
    return h;
}

// An order as customers send it: pasted plain and wrapped, quoted-printable, or attached.
std::string OrderMessage(int i, const std::vector<std::string>& forms) {
    const std::string& form = forms[static_cast<size_t>(i) % forms.size()];
    const std::string from = "Customer " + std::to_string(i) + " <c" + std::to_string(i) + "@bench.example>";
    switch (i % 3) {
    case 0:
        return bench::Message(Head(i, from, "Order", {"Content-Type: text/plain; charset=us-ascii"}),
                              bench::HardWrapped(form, 72));
    case 1:
        return bench::Message(Head(i, from, "Order", {"Content-Type: text/plain; charset=utf-8",
                                                      "Content-Transfer-Encoding: quoted-printable"}),
                              bench::QuotedPrintable(form));
    default:
        return bench::Message(
            Head(i, from, "Order", {"Content-Type: multipart/mixed; boundary=\"b\""}),
            "--b\r\nContent-Type: text/plain\r\n\r\nAttached.\r\n--b\r\n"
            "Content-Type: text/plain; name=\"ORDER.TXT\"\r\nContent-Disposition: attachment; "
            "filename=\"ORDER.TXT\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                bench::Base64(form) + "--b--\r\n");
    }
}

// Some paragraphs of ordinary prose, `n` lines of it, each line prefixed by `quote`.
std::string Prose(int n, const std::string& quote = "") {
    static const char* const lines[] = {
        "Thank you for the quick answer. The program runs well on the new machine,",
        "but the tide tables for the northern harbours seem to be a day behind. Could",
        "you have a look when you find the time? I have attached nothing this time.",
        "We would like to know whether a site licence for twelve seats is available,",
        "and whether the price includes the updates for the coming season as well.",
        "Best regards from the harbour office, and a good start into the new year.",
    };
    std::string out;
    for (int k = 0; k < n; ++k) out += quote + lines[k % 6] + "\r\n";
    return out;
}

std::string Html(int paragraphs) {
    std::string out = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><style>p{margin:0 0 1em}"
                      " td{padding:4px}</style></head><body><table width=\"600\"><tr><td>\r\n";
    for (int k = 0; k < paragraphs; ++k)
        out += "<p style=\"font-family:Arial,sans-serif;color:#333\">" + Prose(3) + "</p>\r\n";
    return out + "</td></tr></table></body></html>\r\n";
}

// The mail an order address gets besides orders, in turn: replies (plain 7-bit, some 8-bit
// UTF-8 with an accent, quoting the publisher's letter), newsletters (multipart/alternative,
// both parts quoted-printable), HTML-only mail, and replies with a PDF attachment (base64).
std::string OtherMessage(int i) {
    const std::string from = "Reader " + std::to_string(i) + " <r" + std::to_string(i) + "@mail.example>";
    switch (i % 10) {
    case 1: case 2: case 3:
        return bench::Message(Head(i, from, "Re: Your question", {"Content-Type: text/plain; charset=us-ascii",
                                                                  "Content-Transfer-Encoding: 7bit"}),
                              Prose(8) + "\r\nOn 20 Dec 2026 the desk wrote:\r\n" + Prose(12, "> "));
    case 4:
        return bench::Message(Head(i, from, "Re: Licence", {"Content-Type: text/plain; charset=utf-8",
                                                            "Content-Transfer-Encoding: 8bit"}),
                              "Bonjour, merci beaucoup, c'est tr\xC3\xA8s bien.\r\n" + Prose(10));
    case 5: case 6:
        return bench::Message(
            Head(i, "Harbour News <news@list.example>", "Harbour News, December",
                 {"Content-Type: multipart/alternative; boundary=\"=_alt\""}),
            "--=_alt\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: "
            "quoted-printable\r\n\r\n" + bench::QuotedPrintable(Prose(30)) + "\r\n--=_alt\r\n"
            "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
                bench::QuotedPrintable(Html(10)) + "\r\n--=_alt--\r\n");
    case 7:
        return bench::Message(Head(i, "Shop <shop@store.example>", "Your receipt",
                                   {"Content-Type: text/html; charset=utf-8", "Content-Transfer-Encoding: 7bit"}),
                              Html(6));
    case 8: {
        std::string pdf = "%PDF-1.4\n";
        while (pdf.size() < 30000) pdf += "stream " + std::to_string(pdf.size() * 2654435761u) + " endstream\n";
        return bench::Message(
            Head(i, from, "Invoice for the licence", {"Content-Type: multipart/mixed; boundary=\"mix\""}),
            "--mix\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" + Prose(4) +
                "\r\n--mix\r\nContent-Type: application/pdf; name=\"invoice.pdf\"\r\n"
                "Content-Disposition: attachment; filename=\"invoice.pdf\"\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n" + bench::Base64(pdf) + "--mix--\r\n");
    }
    default:
        return bench::Message(Head(i, from, "Question", {}), "Do you ship the printed manual to Norway?\r\n");
    }
}

class Mailboxes {
public:
    Mailboxes() {
        std::string tmpl = (fs::temp_directory_path() / "import-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        root_ = tmpl;
        std::vector<std::string> forms;
        for (int i = 0; i < kForms; ++i) forms.push_back(bench::OrderForm(i));
        std::vector<std::string> all, mixed;
        for (int i = 0; i < kMessages; ++i) {
            all.push_back(OrderMessage(i, forms));
            mixed.push_back(i % 10 == 0 ? OrderMessage(i, forms) : OtherMessage(i));
        }
        std::ofstream(Box('a'), std::ios::binary) << bench::Mbox(all);
        std::ofstream(Box('b'), std::ios::binary) << bench::Mbox(mixed);
        orderBytes_ = bench::Message(Head(0, "x", "Order", {}), forms[0]);
    }
    ~Mailboxes() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path Box(char which) const { return root_ / (std::string("Inbox-") + which); }
    // A fresh folder for one run's files; its files are removed after the run, untimed.
    fs::path NewFolder() {
        const fs::path dir = root_ / ("run-" + std::to_string(++runs_));
        fs::create_directories(dir / "orders");
        return dir;
    }
    const std::string& OrderBytes() const { return orderBytes_; }

private:
    fs::path root_;
    int runs_ = 0;
    std::string orderBytes_;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double TimeImport(Mailboxes& boxes, char which, size_t expectOrders) {
    const fs::path dir = boxes.NewFolder();
    const auto start = Clock::now();
    orvandel::MailImport import(dir / "orders", dir / orvandel::kImportRecordName, "20270101");
    auto run = import.Run({boxes.Box(which)});
    orvandel::ImportReport report;
    if (run) report = std::move(run).Value();
    else report.stoppedBy = run.GetError().Describe();
    const double ms = Ms(Clock::now() - start);
    if (report.messagesRead != static_cast<size_t>(kMessages) || report.ordersImported != expectOrders ||
        !report.stoppedBy.empty()) {
        std::fprintf(stderr, "mailbox %c: %zu read, %zu imported: %s\n", which, report.messagesRead,
                     report.ordersImported, report.stoppedBy.c_str());
        std::exit(1);
    }
    fs::remove_all(dir);
    return ms;
}

double TimeCatFourTimes(const fs::path& box) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string cat = "cat", file = box.string();
    char* argv[] = {cat.data(), file.data(), nullptr};
    const auto start = Clock::now();
    for (int k = 0; k < 4; ++k) {
        pid_t pid = 0;
        int status = 0;
        if (posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ) != 0 ||
            waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "cat failed\n");
            std::exit(1);
        }
    }
    const double ms = Ms(Clock::now() - start);
    posix_spawn_file_actions_destroy(&actions);
    return ms;
}

// 10,000 files of an order file's size, each created exclusively, written and closed.
double TimeBareFiles(Mailboxes& boxes) {
    const fs::path dir = boxes.NewFolder() / "orders";
    const std::string& bytes = boxes.OrderBytes();
    const auto start = Clock::now();
    for (int i = 0; i < kMessages; ++i) {
        const std::string path = (dir / ("TT-200-20261222-" + std::to_string(i) + ".txt")).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::close(fd) != 0)
            std::abort();
    }
    const double ms = Ms(Clock::now() - start);
    fs::remove_all(dir.parent_path());
    return ms;
}

// GMime's own parse of every message of a mailbox, one parser for the whole mailbox, with
// nothing decoded and nothing written: the floor for any import that must read each
// message's structure to say what it holds.
double TimeParseAlone(const fs::path& box) {
    const auto start = Clock::now();
    const int fd = ::open(box.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::abort();
    GMimeStream* stream = g_mime_stream_mmap_new(fd, PROT_READ, MAP_PRIVATE);
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    g_mime_parser_set_format(parser, GMIME_FORMAT_MBOX);
    int count = 0;
    while (!g_mime_parser_eos(parser)) {
        GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
        if (!message) break;
        ++count;
        g_object_unref(message);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    const double ms = Ms(Clock::now() - start);
    if (count != kMessages) {
        std::fprintf(stderr, "GMime read %d messages\n", count);
        std::exit(1);
    }
    return ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void Print(const char* name, const std::vector<double>& import, const std::vector<double>& cat) {
    std::vector<double> ratios;
    for (size_t k = 0; k < import.size(); ++k) ratios.push_back(import[k] / cat[k]);
    std::printf("%-28s import %8.1f ms   cat x 4 %6.1f ms   ratio median %6.2f (min %.2f, max %.2f)\n",
                name, Median(import), Median(cat), Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
}

}  // namespace

// Runs this program with `args` and returns its peak resident set in KiB; ends the
// benchmark when it fails.
long PeakOfRun(const char* self, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(self)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", self);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s %s failed\n", self, args.front().c_str());
        std::exit(1);
    }
    return usage.ru_maxrss;
}

int Peaks(const char* self) {
    const fs::path dir = fs::temp_directory_path() / ("mail-import-peaks-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (const char kind : {'a', 'b'}) {
        for (const int messages : {10000, 100000}) {
            const fs::path box = dir / (std::string(1, kind) + std::to_string(messages));
            PeakOfRun(self, {"--make", std::string(1, kind), std::to_string(messages), box.string()});
            const long kib = PeakOfRun(self, {"--import", box.string()});
            std::printf("import peak memory, (%c) %s, %d messages (%.0f MB): %.1f MiB%s\n", kind,
                        kind == 'a' ? "all orders" : "one order in ten", messages,
                        static_cast<double>(fs::file_size(box)) / 1e6, static_cast<double>(kib) / 1024,
                        messages == 100000 ? (kib <= 100 * 1024 ? " (goal <= 100 MiB: met)" : " (goal <= 100 MiB: NOT met)") : "");
            fs::remove(box);
            fs::remove_all(dir / (box.filename().string() + "-orders"));
        }
    }
    fs::remove_all(dir);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--peaks")) return Peaks("/proc/self/exe");
    int pairs = 7;
    char only = 0;
    for (int k = 1; k < argc && std::strcmp(argv[1], "--make") && std::strcmp(argv[1], "--import"); ++k) {
        if (!std::strcmp(argv[k], "--pairs") && k + 1 < argc) pairs = std::max(1, std::atoi(argv[++k]));
        else if (!std::strcmp(argv[k], "--only") && k + 1 < argc) only = argv[++k][0];
        else {
            std::fprintf(stderr, "usage: mail_import_bench [--pairs N] [--only a|b]\n");
            return 2;
        }
    }
    if (argc == 5 && !std::strcmp(argv[1], "--make")) {
        kMessages = std::max(1, std::atoi(argv[3]));
        std::vector<std::string> forms;
        for (int i = 0; i < kForms; ++i) forms.push_back(bench::OrderForm(i));
        std::ofstream out(argv[4], std::ios::binary);
        // Written a message at a time: the generator holds no whole mailbox either.
        for (int i = 0; i < kMessages; ++i)
            out << bench::Mbox({argv[2][0] == 'a' || i % 10 == 0 ? OrderMessage(i, forms) : OtherMessage(i)});
        return out ? 0 : 1;
    }
    if (argc == 3 && !std::strcmp(argv[1], "--import")) {
        const fs::path box = argv[2];
        const fs::path dir = box.parent_path() / (box.filename().string() + "-orders");
        fs::create_directories(dir);
        orvandel::MailImport import(dir, dir / orvandel::kImportRecordName, "20270101");
        auto run = import.Run({box});
        orvandel::ImportReport report;
        if (run) report = std::move(run).Value();
        else report.stoppedBy = run.GetError().Describe();
        std::printf("%zu messages read, %zu orders imported, %zu unreadable%s%s\n",
                    report.messagesRead, report.ordersImported, report.unreadable.size(),
                    report.stoppedBy.empty() ? "" : ": ", report.stoppedBy.c_str());
        return report.stoppedBy.empty() ? 0 : 1;
    }
    Mailboxes boxes;
    const size_t orders[2] = {static_cast<size_t>(kMessages), static_cast<size_t>(kMessages / 10)};
    if (only == 'a' || only == 'b') {
        for (int k = 0; k < pairs; ++k) TimeImport(boxes, only, orders[only - 'a']);
        return 0;
    }
    std::printf("mailboxes: (a) %.1f MB, (b) %.1f MB, %d messages each; %d pairs\n",
                static_cast<double>(fs::file_size(boxes.Box('a'))) / 1e6,
                static_cast<double>(fs::file_size(boxes.Box('b'))) / 1e6, kMessages, pairs);
    g_mime_init();
    std::vector<double> importA, catA, importB, catB, bare, parseA, parseB;
    TimeCatFourTimes(boxes.Box('a'));  // both mailboxes in the page cache, as for the import
    TimeCatFourTimes(boxes.Box('b'));
    for (int k = 0; k < pairs; ++k) {
        importA.push_back(TimeImport(boxes, 'a', orders[0]));
        catA.push_back(TimeCatFourTimes(boxes.Box('a')));
        importB.push_back(TimeImport(boxes, 'b', orders[1]));
        catB.push_back(TimeCatFourTimes(boxes.Box('b')));
        bare.push_back(TimeBareFiles(boxes));
        parseA.push_back(TimeParseAlone(boxes.Box('a')));
        parseB.push_back(TimeParseAlone(boxes.Box('b')));
    }
    Print("(a) all orders", importA, catA);
    Print("(b) one order in ten", importB, catB);
    Print("floor: 10,000 bare files", bare, catA);
    Print("floor: GMime's parse of (a)", parseA, catA);
    Print("floor: GMime's parse of (b)", parseB, catB);
    return 0;
}
