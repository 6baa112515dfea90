#include "cli.h"

#include "check_report.h"
#include "pack.h"
#include "portable_blank.h"

#include <charconv>

#ifndef KIT_VERSION
#define KIT_VERSION "unknown"
#endif

namespace packager {
namespace {

const char* const kPackUsage =
    "unlocker-pack pack [--portable] [--card-public-key HEX | --card-key TEXT] {BLANK | --blank BLANK}\n"
    "                   PRODUCT OUTPUT\n";
const char* const kListUsage = "unlocker-pack list [--max-text-size N] UNLOCKER\n";
const char* const kCheckUsage = "unlocker-pack check [--max-text-size N] UNLOCKER\n";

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
    "          only when complete and is made executable. --card-public-key gives the\n"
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

const char* const kExitHelp =
    "\n"
    "Exit status: 0 on success, 1 when an input or the unlocker was refused, 2 on a usage\n"
    "error.\n"
    "\n";

struct Options {
    std::vector<std::string> positional;
    std::string cardKey;
    bool hasCardKey = false;
    std::string cardPublicKey;
    bool hasCardPublicKey = false;
    std::int32_t maxTextSize = payload::kBlankMaxTextSize;
    bool help = false;
    bool portable = false;
    std::string blank;
    bool hasBlank = false;
};

// Parses the options a command allows; false (with a message) on anything else.
bool ParseOptions(const std::vector<std::string>& args, bool pack, Options& o, std::ostream& err) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--card-key" && pack) {
            if (++i == args.size()) { err << "unlocker-pack: --card-key: needs a text\n"; return false; }
            o.cardKey = args[i];
            o.hasCardKey = true;
        } else if (a == "--card-public-key" && pack) {
            if (++i == args.size()) { err << "unlocker-pack: --card-public-key: needs 64 hexadecimal digits\n"; return false; }
            o.cardPublicKey = args[i];
            o.hasCardPublicKey = true;
        } else if (a == "--portable" && pack) {
            o.portable = true;
        } else if (a == "--blank" && pack) {
            if (++i == args.size()) { err << "unlocker-pack: --blank: needs a file\n"; return false; }
            o.blank = args[i];
            o.hasBlank = true;
        } else if (a == "--max-text-size" && !pack) {
            if (++i == args.size()) { err << "unlocker-pack: --max-text-size: needs a number\n"; return false; }
            const std::string& v = args[i];
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.maxTextSize);
            if (ec != std::errc() || end != v.data() + v.size() || o.maxTextSize < 1) {
                err << "unlocker-pack: --max-text-size: not a positive number: " << v << '\n';
                return false;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            err << "unlocker-pack: " << a << ": unknown option\n";
            return false;
        } else {
            o.positional.push_back(a);
        }
    }
    return true;
}

int Pack(const Options& o, std::ostream& out, std::ostream& err, const LogoReader& readLogo) {
    // BLANK PRODUCT OUTPUT, or PRODUCT OUTPUT with --blank.
    const std::size_t first = o.hasBlank ? 0 : 1;
    std::filesystem::path blank = o.hasBlank ? o.blank : o.positional[0];
    if (o.portable) blank = PortableBlank(blank);
    const std::string& productPath = o.positional[first];
    const std::string& output = o.positional[first + 1];
    ProductFile product = ProductFile::Read(productPath);
    if (o.hasCardKey) {
        product.cardKey = o.cardKey;
        product.hasCardKey = true;
    }
    if (o.hasCardPublicKey) product.cardPublicKey = ReadCardPublicKey("--card-public-key", o.cardPublicKey);
    PayloadParts parts;
    try {
        parts = PreparePayload(product, err, readLogo);
    } catch (const PackError& e) {
        // What is wrong with a product is told with its product file.
        throw PackError(productPath + ": " + e.what());
    }
    RefuseInputAsOutput(output, blank.string(), productPath, product, parts);
    WriteUnlocker(blank, parts, output);
    out << "unlocker-pack: wrote " << output << " (" << parts.items.size() << " items, "
        << parts.header.installSize << " bytes to install"
        << (parts.logoSummary.empty() ? "" : "; logo " + parts.logoSummary) << ")\n";
    return kExitOk;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           const LogoReader& readLogo) {
    if (args.empty()) {
        err << Usage();
        return kExitUsage;
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        out << Usage() << kIntro << kPackHelp << kListHelp << kCheckHelp << kExitHelp
            << kProductFileHelp;
        return kExitOk;
    }
    if (command == "--version") {
        out << "unlocker-pack " << KIT_VERSION << '\n';
        return kExitOk;
    }
    const bool pack = command == "pack";
    if (!pack && command != "list" && command != "check") {
        err << "unlocker-pack: " << command << ": unknown command\n" << Usage();
        return kExitUsage;
    }
    Options o;
    if (!ParseOptions(args, pack, o, err)) {
        err << Usage();
        return kExitUsage;
    }
    if (o.help) {
        if (pack) out << "Usage: " << kPackUsage << kPackHelp << kExitHelp << kProductFileHelp;
        else out << "Usage: " << (command == "list" ? kListUsage : kCheckUsage)
                 << (command == "list" ? kListHelp : kCheckHelp) << kExitHelp;
        return kExitOk;
    }
    if (o.positional.size() != (pack ? (o.hasBlank ? 2u : 3u) : 1u)) {
        err << "unlocker-pack: " << command << ": wrong number of arguments\n" << Usage();
        return kExitUsage;
    }
    try {
        if (pack) return Pack(o, out, err, readLogo);
        const std::string& file = o.positional[0];
        const CheckReport report = CheckUnlocker(file, o.maxTextSize);
        const RuntimeReport runtime = CheckRuntime(file);
        if (command == "list" && report.opened) PrintReport(report, out);
        if (command == "list" && runtime.portable) out << RuntimeLine(runtime) << '\n';
        if (!runtime.problem.empty()) {
            err << "unlocker-pack: " << file << ": " << runtime.problem << '\n';
            return kExitFailed;
        }
        const bool bare = runtime.portable ? runtime.end == std::filesystem::file_size(file)
                                           : IsBareProgram(file);
        if (!report.whole) {
            err << "unlocker-pack: " << file << ": "
                << (bare ? "carries no product: it is a blank unlocker, or no unlocker at all"
                                        : report.problem)
                << '\n';
            return kExitFailed;
        }
        if (command == "check")
            out << file << ": whole, " << report.items.size() << " items, checksum "
                << (report.extras.checksum ? "verified" : "absent (an older packer's)")
                << (runtime.portable ? ", runtime verified" : "") << '\n';
        return kExitOk;
    } catch (const std::exception& e) {
        err << "unlocker-pack: " << e.what() << '\n';
        return kExitFailed;
    }
}

}  // namespace packager
