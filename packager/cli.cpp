#include "cli.h"

#include "check_report.h"
#include "pack.h"

#include <charconv>

namespace packager {
namespace {

const char* const kUsage =
    "Usage: unlocker-pack pack [--card-public-key HEX | --card-key TEXT] BLANK PRODUCT OUTPUT\n"
    "       unlocker-pack list [--max-text-size N] UNLOCKER\n"
    "       unlocker-pack check [--max-text-size N] UNLOCKER\n"
    "       unlocker-pack --help\n";

const char* const kHelp =
    "\n"
    "Packs a product into an unlocker, the one program a publisher ships to customers.\n"
    "\n"
    "  pack    writes OUTPUT: the blank unlocker BLANK with the product described by the\n"
    "          product file PRODUCT appended. OUTPUT is replaced only when complete and is\n"
    "          made executable. --card-public-key gives the desk's card public key that\n"
    "          card numbers are sealed for (64 hexadecimal digits; it overrides the product\n"
    "          file's card_public_key). --card-key gives the key text of the older scheme\n"
    "          instead (it overrides the product file's card_key).\n"
    "  list    prints an unlocker's header fields and its items.\n"
    "  check   reads an unlocker's payload as the unlocker does and walks every item;\n"
    "          exit status 0 when it is whole. --max-text-size is the unlocker build's bound\n"
    "          on the description text (8192 for unlocker-blank, 1024 for the demonstration\n"
    "          build; default 8192).\n"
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
    std::int32_t maxTextSize = kBlankMaxTextSize;
};

// Parses the options a command allows; false (with a message) on anything else.
bool ParseOptions(const std::vector<std::string>& args, bool pack, Options& o, std::ostream& err) {
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--card-key" && pack) {
            if (++i == args.size()) { err << "unlocker-pack: --card-key needs a text\n"; return false; }
            o.cardKey = args[i];
            o.hasCardKey = true;
        } else if (a == "--card-public-key" && pack) {
            if (++i == args.size()) { err << "unlocker-pack: --card-public-key needs 64 hexadecimal digits\n"; return false; }
            o.cardPublicKey = args[i];
            o.hasCardPublicKey = true;
        } else if (a == "--max-text-size" && !pack) {
            if (++i == args.size()) { err << "unlocker-pack: --max-text-size needs a number\n"; return false; }
            const std::string& v = args[i];
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o.maxTextSize);
            if (ec != std::errc() || end != v.data() + v.size() || o.maxTextSize < 1) {
                err << "unlocker-pack: --max-text-size: not a positive number: " << v << '\n';
                return false;
            }
        } else if (a.size() > 1 && a[0] == '-') {
            err << "unlocker-pack: unknown option " << a << '\n';
            return false;
        } else {
            o.positional.push_back(a);
        }
    }
    return true;
}

int Pack(const Options& o, std::ostream& out, std::ostream& err) {
    ProductFile product = ProductFile::Read(o.positional[1]);
    if (o.hasCardKey) {
        product.cardKey = o.cardKey;
        product.hasCardKey = true;
    }
    if (o.hasCardPublicKey) product.cardPublicKey = ReadCardPublicKey("--card-public-key", o.cardPublicKey);
    const PayloadParts parts = PreparePayload(product, err);
    WriteUnlocker(o.positional[0], parts, o.positional[2]);
    out << "unlocker-pack: wrote " << o.positional[2] << " (" << parts.items.size() << " items, "
        << parts.header.installSize << " bytes to install)\n";
    return kExitOk;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << kUsage;
        return kExitUsage;
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        out << kUsage << kHelp << kProductFileHelp;
        return kExitOk;
    }
    const bool pack = command == "pack";
    if (!pack && command != "list" && command != "check") {
        err << "unlocker-pack: unknown command " << command << '\n' << kUsage;
        return kExitUsage;
    }
    Options o;
    if (!ParseOptions(args, pack, o, err)) {
        err << kUsage;
        return kExitUsage;
    }
    if (o.positional.size() != (pack ? 3u : 1u)) {
        err << "unlocker-pack: " << command << ": wrong number of arguments\n" << kUsage;
        return kExitUsage;
    }
    try {
        if (pack) return Pack(o, out, err);
        const CheckReport report = CheckUnlocker(o.positional[0], o.maxTextSize);
        if (command == "list" && report.opened) PrintReport(report, out);
        for (const std::string& w : report.warnings)
            err << "unlocker-pack: " << o.positional[0] << ": warning: " << w << '\n';
        if (!report.whole) {
            err << "unlocker-pack: " << o.positional[0] << ": " << report.problem << '\n';
            return kExitFailed;
        }
        if (command == "check")
            out << o.positional[0] << ": whole, " << report.items.size() << " items\n";
        return kExitOk;
    } catch (const PackError& e) {
        err << "unlocker-pack: " << e.what() << '\n';
        return kExitFailed;
    } catch (const std::exception& e) {
        err << "unlocker-pack: " << e.what() << '\n';
        return kExitFailed;
    }
}

}  // namespace packager
