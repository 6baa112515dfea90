/*
 * Runs the unlocker-pack command line: it reads the words into an Options, settles help, version
 * and usage errors, then hands over to Pack or to ListOrCheck. RunCli is the way in and fixes the
 * order of those checks, and the functions below it rely on the operand count it has verified.
 * Failures travel back as Error values and become one line and an exit status in Refused. Results
 * go to `out` and complaints to `err`, except that a pack written to standard output sends its own
 * messages to `err`.
 */
#include "cli.h"

#include "payload/payload_report.h"
#include "pack.h"
#include "portable_blank.h"

#include "platform/version.h"

#include "platform/cp1252.h"
#include "platform/file_io.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>


namespace packager {
using payload::CheckReport;
using payload::CheckUnlocker;
using payload::IsBareProgram;
using payload::PrintReport;
namespace {

const char* const kPackUsage =
    "unlocker-pack pack [-q|-v] [--portable] [--card-public-key=HEX | --card-key=TEXT]\n"
    "                          {BLANK | --blank=BLANK} PRODUCT OUTPUT\n";
const char* const kListUsage = "unlocker-pack list [--max-text-size=N] UNLOCKER\n";
const char* const kCheckUsage = "unlocker-pack check [-q|-v] [--max-text-size=N] UNLOCKER\n";

// `more` is as wide as "Usage: ", so the commands line up below each other.
std::string Usage() {
    const std::string more = "       ";
    return "Usage: " + std::string(kPackUsage) + more + kListUsage + more + kCheckUsage + more +
            "unlocker-pack COMMAND --help\n" + more + "unlocker-pack --help | --version\n";
}

const char* const kIntro =
    "\n"
    "Packs a product into an unlocker, the one program a publisher ships to customers.\n";

const char* const kPackHelp =
    "\n"
    "  pack    writes OUTPUT: the blank unlocker BLANK with the product described by the\n"
    "          product file PRODUCT appended, and the checksum that the unlocker verifies\n"
    "          while it installs. OUTPUT's folder is made when missing; OUTPUT is replaced\n"
    "          only when complete and is made executable; \"-\" writes it to standard\n"
    "          output (never a terminal); a symbolic link is kept and the file it names\n"
    "          replaced; anything but a regular file is refused. --card-public-key gives the\n"
    "          desk's card public key that card numbers are sealed for (64 hexadecimal\n"
    "          digits; it overrides the product file's card_public_key). --card-key gives\n"
    "          the key text of the older scheme instead (it overrides card_key).\n"
    "          --portable packs the portable blank found beside BLANK\n"
    "          (unlocker-blank-portable), which runs where no Qt is installed; a\n"
    "          portable blank given as BLANK (or with --blank) is packed as it is.\n";

const char* const kListHelp =
    "\n"
    "  list    prints an unlocker's header fields, its logo and its items.\n";

const char* const kCheckHelp =
    "\n"
    "  check   reads an unlocker's payload as the unlocker does, walks every item and\n"
    "          verifies the checksum (and a portable unlocker's runtime checksum);\n"
    "          exit status 0 when it is whole. --max-text-size is\n"
    "          the unlocker build's bound on the description text (8192 for\n"
    "          unlocker-blank, 1024 for the demonstration build; default 8192).\n";

const char* const kOptionsHelp =
    "\n"
    "  -q, --quiet    no summary and no progress line; only errors and warnings\n"
    "  -v, --verbose  pack: each item's path as it goes in; check: the list as well\n"
    "  -h, --help     this text;  --version  the kit's version\n"
    "  Options may stand before or after the operands; \"--\" ends them. A pack that\n"
    "  takes over a second shows its progress on standard error when that is a terminal.\n"
    "  With SOURCE_DATE_EPOCH set, item times after it are held at it and all are taken\n"
    "  in UTC, so the same inputs give the same unlocker in every time zone.\n";

const char* const kExitHelp =
    "\n"
    "Exit status: 0 on success, 1 when an input or the unlocker was refused, 2 on a usage\n"
    "error.\n"
    "\n";

// The has... flags record that an option was given at all, so an empty value, as in "--card-key=",
// still counts and overrides the product file.
struct Options {
    std::vector<std::string> positional;   // the command first
    std::string cardKey;
    bool hasCardKey = false;
    std::string cardPublicKey;
    bool hasCardPublicKey = false;
    // Used by list and check alone; TakenBy refuses the option for pack.
    std::int32_t maxTextSize = payload::kBlankMaxTextSize;
    bool help = false;
    bool version = false;
    bool quiet = false;
    bool verbose = false;
    bool portable = false;
    std::string blank;
    bool hasBlank = false;
};

// Long options without a short form.
enum LongOnly : int { kCardKey = 256, kCardPublicKey, kMaxTextSize, kVersion, kPortable, kBlank };

// Every option of every command, in one place; which command takes which is said below.
const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"version", no_argument, nullptr, kVersion},
    {"card-key", required_argument, nullptr, kCardKey},
    {"card-public-key", required_argument, nullptr, kCardPublicKey},
    {"max-text-size", required_argument, nullptr, kMaxTextSize},
    {"portable", no_argument, nullptr, kPortable},
    {"blank", required_argument, nullptr, kBlank},
    {nullptr, 0, nullptr, 0},
};
// '-': operands come back in order, whatever POSIXLY_CORRECT says; ':': a missing value is
// told apart from an unknown option.
const char* const kShortOptions = "-:hqv";

// Tells whether `command` accepts the option. The default covers help, quiet, verbose and version,
// which go with every command, so a new option for one command needs its own case here.
bool TakenBy(int id, const std::string& command) {
    switch (id) {
    case kCardKey:
    case kCardPublicKey:
    case kPortable:
    case kBlank: return command == "pack";
    case kMaxTextSize: return command == "list" || command == "check";
    default: return true;
    }
}

// The name for messages: the long form when the table has one, so 'h' gives "--help", else the
// short letter, as for an unknown "-x".
std::string OptionName(int id) {
    for (const option& o : kOptions)
        if (o.name && o.val == id) return std::string("--") + o.name;
    return std::string("-") + static_cast<char>(id);
}

// Parses the command line in the manner of getopt_long: options before and after the
// operands, "--name=value" or "--name value", "--" ending the options. False (with a message)
// on anything else.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::ostream& err) {
    // getopt_long wants writable, null-ended strings with the program's name first, hence the
    // copies. The pointers are taken only after the last word is in, because a growing vector
    // would move the strings and leave them dangling.
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.push_back("unlocker-pack");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    optind = 0;   // a fresh scan, every call
    opterr = 0;   // the messages are ours
    struct Taken { int option; std::string value; };
    // Options are collected first and judged after the scan, since the command may come later: in
    // "--portable pack ..." it is not yet known when the option is met.
    std::vector<Taken> taken;
    for (;;) {
        const int previous = optind;
        const int c = getopt_long(argc, argv.data(), kShortOptions, kOptions, nullptr);
        if (c == -1) break;
        const std::string word = previous < argc ? words[static_cast<std::size_t>(previous)] : "";
        // Code 1 marks an operand, a result of the leading '-' in kShortOptions.
        if (c == 1) {
            o.positional.emplace_back(optarg);
        } else if (c == '?') {
            const std::string name = optopt ? OptionName(optopt) : word.substr(0, word.find('='));
            err << "unlocker-pack: " << name
                << (optopt && word.rfind("--", 0) == 0 ? ": takes no value\n" : ": unknown option\n");
            return false;
        } else if (c == ':') {
            err << "unlocker-pack: " << OptionName(optopt) << ": needs a value\n";
            return false;
        } else {
            taken.push_back({c, optarg ? optarg : ""});
        }
    }
    // What follows "--" is left unscanned by getopt_long and is taken as operands, even when it
    // begins with a dash.
    for (int i = optind; i < argc; ++i) o.positional.push_back(words[static_cast<std::size_t>(i)]);

    const std::string command = o.positional.empty() ? "" : o.positional.front();
    for (const Taken& t : taken) {
        // Without a command there is nothing to check against, so "--version" alone passes.
        if (!command.empty() && !TakenBy(t.option, command)) {
            err << "unlocker-pack: " << command << ": " << OptionName(t.option)
                << ": not an option of this command\n";
            return false;
        }
        switch (t.option) {
        case 'h': o.help = true; break;
        case 'q': o.quiet = true; break;
        case 'v': o.verbose = true; break;
        case kVersion: o.version = true; break;
        case kCardKey:
            o.cardKey = t.value;
            o.hasCardKey = true;
            break;
        case kCardPublicKey:
            o.cardPublicKey = t.value;
            o.hasCardPublicKey = true;
            break;
        case kPortable: o.portable = true; break;
        case kBlank:
            o.blank = t.value;
            o.hasBlank = true;
            break;
        case kMaxTextSize: {
            const std::string& v = t.value;
            // The number must take up the whole value: "8192k", an empty value and one too large
            // for 32 bits are refused, as are zero and negative numbers.
            const auto [stop, ec] = std::from_chars(v.data(), v.data() + v.size(), o.maxTextSize);
            if (ec != std::errc() || stop != v.data() + v.size() || o.maxTextSize < 1) {
                err << "unlocker-pack: --max-text-size: not a positive number: " << v << '\n';
                return false;
            }
            break;
        }
        }
    }
    // Checked after the loop, so the order in which the two were given does not matter.
    if (o.quiet && o.verbose) {
        err << "unlocker-pack: --quiet and --verbose: choose one\n";
        return false;
    }
    return true;
}

// "12.3 MB" and the like, for the progress line.
std::string Megabytes(std::uint64_t bytes) {
    // Decimal megabytes, cut rather than rounded: 12,380,000 bytes are 123 tenths, shown as "12.3
    // MB".
    const std::uint64_t tenths = bytes / 100000;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

// The progress line on a terminal: shown once a pack has taken a second, brought up to date
// a few times a second, wiped at the end. Never when standard error is no terminal.
class ProgressLine {
public:
    ProgressLine(std::ostream& err, bool wanted, std::string what)
        : err_(err), shown_(wanted && ::isatty(STDERR_FILENO) == 1), what_(std::move(what)),
          start_(Clock::now()), last_(start_) {}
    // Covers the early returns and exceptions in Pack: the line is gone before the caller prints
    // the refusal.
    ~ProgressLine() { Finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Wipes the line, so what is printed next starts on a clean one.
    void Finish() {
        // Returns to the first column and clears to the end of the line. `printed_` makes a second
        // call, such as the destructor's after an explicit one, do nothing.
        if (printed_) err_ << "\r\033[K" << std::flush;
        printed_ = false;
    }

    void Update(std::uint64_t done, std::uint64_t total) {
        // A total of zero would divide by zero in the percentage below.
        if (!shown_ || total == 0) return;
        const Clock::time_point now = Clock::now();
        // Cheap enough to call for every block written: within the first second, or less than 200
        // milliseconds after the last redraw, it returns without printing.
        if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200))
            return;
        last_ = now;
        printed_ = true;
        err_ << "\r\033[Kunlocker-pack: " << what_ << ": " << done * 100 / total << "% ("
             << Megabytes(done) << " of " << Megabytes(total) << ")" << std::flush;
    }

private:
    using Clock = std::chrono::steady_clock;
    std::ostream& err_;
    bool shown_;
    std::string what_;
    Clock::time_point start_, last_;
    bool printed_ = false;
};

// What OUTPUT names, the file to write: a symbolic link is followed to the file it names
// (which may not exist yet), so the link stays; anything but a regular file is refused.
platform::Result<std::filesystem::path> OutputTarget(const std::filesystem::path& output) {
    namespace fs = std::filesystem;
    fs::path target = output;
    // Each turn looks at one name and either settles it or follows one link. The count ends a
    // circle of links: after 40 have been followed, a further one is refused.
    for (int links = 0;; ++links) {
        struct stat st {};
        // lstat looks at the link itself; stat would follow it and never show that there is one.
        if (::lstat(target.c_str(), &st) != 0) {
            // A missing file is a good target, be it a new OUTPUT or the far end of a dangling
            // link. Other errors, such as a folder that may not be searched, are refused with the
            // system's reason.
            if (errno == ENOENT) return target;
            return Refusal(target.string(), std::error_code(errno, std::generic_category()));
        }
        if (S_ISREG(st.st_mode)) return target;
        if (!S_ISLNK(st.st_mode)) return Refusal(target.string() + ": is not a regular file");
        if (links == 40) return Refusal(output.string(), std::make_error_code(std::errc::too_many_symbolic_link_levels));
        std::error_code ec;
        const fs::path next = fs::read_symlink(target, ec);
        if (ec) return Refusal(target.string(), ec);
        // A relative link counts from the folder it lies in, not from the working directory:
        // "out/latest" pointing to "v2/unlocker" gives "out/v2/unlocker".
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
}

// Gathers and checks everything that can fail early, then writes the unlocker and reports it.
// RunCli has verified the number of operands, so the indexing below is within bounds.
platform::Status Pack(const Options& o, std::ostream& out, std::ostream& err, const LogoReader& readLogo) {
    // BLANK PRODUCT OUTPUT, or PRODUCT OUTPUT with --blank.
    const std::size_t first = o.hasBlank ? 1 : 2;
    // The command itself is positional[0], so BLANK is at 1 and PRODUCT at 2; with --blank,
    // PRODUCT moves up to 1 and OUTPUT to 2.
    std::filesystem::path blank = o.hasBlank ? o.blank : o.positional[1];
    if (o.portable) {
        platform::Result<std::filesystem::path> portable = PortableBlank(blank);
        if (!portable) return portable.GetError();
        blank = std::move(portable).Value();
    }
    const std::string& productPath = o.positional[first];
    const std::string& output = o.positional[first + 1];
    const bool toStdout = output == "-";
    // An unlocker is no text for a terminal.
    if (toStdout && ::isatty(STDOUT_FILENO) == 1)
        return Refusal("-: standard output is a terminal; name a file, or send it elsewhere");
    platform::Result<ProductFile> read = ProductFile::Read(productPath);
    if (!read) return read.GetError();
    ProductFile product = std::move(read).Value();
    // The command line's keys replace the product file's, so this has to happen before
    // PreparePayload reads the product.
    if (o.hasCardKey) {
        product.cardKey = o.cardKey;
        product.hasCardKey = true;
    }
    if (o.hasCardPublicKey) {
        // The option's name goes along so that a malformed key can be reported against it.
        const auto key = ReadCardPublicKey("--card-public-key", o.cardPublicKey);
        if (!key) return key.GetError();
        product.cardPublicKey = *key;
    }
    platform::Result<PayloadParts> prepared = PreparePayload(product, err, readLogo);
    // What is wrong with a product is told with its product file.
    if (!prepared) return Within(productPath, prepared.GetError());
    const PayloadParts& parts = *prepared;
    // Messages go where the unlocker does not: standard error when it goes to standard output.
    std::ostream& talk = toStdout ? err : out;
    // Declared before the observer that refers to it and alive until Pack returns, so the callback
    // never outlives the line it updates.
    ProgressLine progress(err, !o.quiet, "packing " + (toStdout ? std::string("-") : output));
    PackObserver observer;
    observer.progress = [&](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); };
    if (o.verbose)
        observer.item = [&](const PackItem& item) {
            // As a path, the way archivers list what they take: "docs/", "docs/readme.txt".
            std::string path = platform::Cp1252ToUtf8(item.name.substr(item.folder ? 1 : 0));
            // Item names use backslashes and a folder's name has one leading character to drop, so
            // a folder's "\docs" is printed as "docs/".
            std::replace(path.begin(), path.end(), '\\', '/');
            talk << path << (item.folder ? "/" : "") << '\n';
        };
    if (toStdout) {
        // The bytes go straight to the descriptor and not through `out`, so nothing else may be
        // printed there meanwhile.
        if (platform::Status written = WriteUnlockerToStream(blank, parts, STDOUT_FILENO, observer); !written)
            return written;
    } else {
        // A Status is true on success, so `!refused` means that there is an error to return. This
        // stands before the write, so a refused output is left untouched.
        if (platform::Status refused = RefuseInputAsOutput(output, blank, productPath, product, parts); !refused)
            return refused;
        // The write goes to the file at the end of the links, while the summary below names OUTPUT
        // as the user typed it.
        const platform::Result<std::filesystem::path> target = OutputTarget(output);
        if (!target) return target.GetError();
        if (platform::Status written = WriteUnlocker(blank, parts, *target, observer); !written) return written;
    }
    // Wiped before the summary, which may land on the same terminal line.
    progress.Finish();
    if (!o.quiet)
        talk << "unlocker-pack: wrote " << output << " (" << parts.items.size() << " items, "
             << parts.header.installSize << " bytes to install"
             << (parts.logoSummary.empty() ? "" : "; logo " + parts.logoSummary) << ")\n";
    return {};
}

// The system's reason an unlocker that was not found whole could not be opened at all.
std::error_code OpenFailure(const std::string& file) {
    // Opens the file once more only to learn errno, which must be read before any other call can
    // change it. When the file opens now, the empty code adds no reason to the message. The
    // descriptor closes itself.
    const platform::UniqueFd fd = platform::OpenRegularFile(file, O_RDONLY);
    return fd ? std::error_code() : std::error_code(errno, std::generic_category());
}

// Every failure unlocker-pack reports is told here, one line on standard error.
int Refused(std::ostream& err, const platform::Error& error) {
    // Returns the exit status as well, so callers can report and leave in one statement.
    err << "unlocker-pack: " << error.Describe() << '\n';
    return kExitFailed;
}

// list and check: the unlocker's report, and whether it is whole.
int ListOrCheck(const Options& o, const std::string& command, std::ostream& out, std::ostream& err) {
    const std::string& file = o.positional[1];
    const CheckReport report = CheckUnlocker(file, o.maxTextSize);
    const RuntimeReport runtime = CheckRuntime(file);
    // What could be read is printed before any verdict, so a payload damaged further on still
    // shows its header and the items reached.
    if ((command == "list" || o.verbose) && report.opened) PrintReport(report, out);
    if ((command == "list" || o.verbose) && runtime.portable) out << RuntimeLine(runtime) << '\n';
    // A fault in the runtime is told ahead of one in the payload, and ends the command even when
    // the payload is whole.
    if (!runtime.problem.empty()) return Refused(err, Refusal(file + ": " + runtime.problem));
    bool bare = false;
    if (runtime.portable) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        if (ec) return Refused(err, Refusal(file, ec));
        // A portable program has its runtime behind the ELF image, so IsBareProgram does not fit
        // it; it is blank when the file ends where the runtime does.
        bare = runtime.end == size;
    } else {
        bare = IsBareProgram(file);
    }
    if (!report.whole) {
        // A blank gets its own wording, as nothing is damaged there. The exit status is the same
        // failure.
        if (bare) return Refused(err, Refusal(file + ": carries no product: it is a blank unlocker, or no unlocker at all"));
        // The system's reason is looked up only when the payload was never opened; otherwise the
        // report's own problem says enough.
        return Refused(err, Refusal(file + ": " + report.problem, report.opened ? std::error_code() : OpenFailure(file)));
    }
    // list has already printed its report and needs no verdict line; a quiet check answers by exit
    // status alone.
    if (command == "check" && !o.quiet)
        out << file << ": whole, " << report.items.size() << " items, checksum "
            << (report.extras.checksum ? "verified" : "absent (an older packer's)")
            << (runtime.portable ? ", runtime verified" : "") << '\n';
    return kExitOk;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const LogoReader& readLogo) {
    Options o;
    if (!ParseOptions(args, o, err)) {
        err << Usage();
        return kExitUsage;
    }
    const std::string command = o.positional.empty() ? "" : o.positional.front();
    // General help comes first, so "--help --version" prints the help. With a command given,
    // --help waits for the command's own text below.
    if (command == "help" || (command.empty() && o.help)) {
        out << Usage() << kIntro << kPackHelp << kListHelp << kCheckHelp << kOptionsHelp
            << kExitHelp << kProductFileHelp;
        return kExitOk;
    }
    // Needs no valid command: "pack --version" prints the version and packs nothing.
    if (o.version) {
        out << "unlocker-pack " << platform::KitVersion() << '\n';
        return kExitOk;
    }
    if (command.empty()) {
        err << Usage();
        return kExitUsage;
    }
    const bool pack = command == "pack";
    // Tested before the command's help, so --help after an unknown word is a usage error and not a
    // help text.
    if (!pack && command != "list" && command != "check") {
        err << "unlocker-pack: " << command << ": unknown command\n" << Usage();
        return kExitUsage;
    }
    // Comes before the operand count, so "pack --help" works without operands.
    if (o.help) {
        if (pack) out << "Usage: " << kPackUsage << kPackHelp << kOptionsHelp << kExitHelp << kProductFileHelp;
        else out << "Usage: " << (command == "list" ? kListUsage : kCheckUsage)
                 << (command == "list" ? kListHelp : kCheckHelp) << kOptionsHelp << kExitHelp;
        return kExitOk;
    }
    // The counts include the command: four words for pack, three when --blank supplies the blank,
    // two for list and check. Pack and ListOrCheck index the operands on the strength of this
    // test.
    if (o.positional.size() != (pack ? (o.hasBlank ? 3u : 4u) : 2u)) {
        err << "unlocker-pack: " << command << ": wrong number of arguments\n" << Usage();
        return kExitUsage;
    }
    try {
        if (!pack) return ListOrCheck(o, command, out, err);
        const platform::Status packed = Pack(o, out, err, readLogo);
        // Refused both prints the error and supplies the failure status.
        return packed ? kExitOk : Refused(err, packed.GetError());
    } catch (const std::exception& e) {
        // The standard library's own (memory running out): the packer's failures come back
        // as Errors, and this is the one place an exception still ends it.
        return Refused(err, Refusal(e.what()));
    }
}

}  // namespace packager
