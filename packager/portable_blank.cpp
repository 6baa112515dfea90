/*
 * Tells whether an unlocker file carries a runtime and whether that runtime matches its stored
 * hash. The blank chosen for packing and the line printed for the publisher both rest on that
 * report. The choice looks only at `portable`, so `problem` has to be read separately.
 */
#include "portable_blank.h"

#include "pack.h"

#include "portable/runtime_layout.h"

#include "platform/file_io.h"

#include <fcntl.h>

namespace packager {

RuntimeReport CheckRuntime(const std::filesystem::path& file) {
    RuntimeReport report;
    std::int64_t size = 0;
    const platform::UniqueFd fd = platform::OpenRegularFile(file, O_RDONLY, 0, &size);
    // An unopenable file reports like one without a runtime, so PortableBlank goes on to the blank
    // beside it.
    if (!fd) return report;
    const auto layout = portable::ReadRuntimeLayout(fd.Get(), static_cast<std::uint64_t>(size));
    if (!layout) {
        // This one reason means no runtime is there; any other error means one is present but
        // unreadable.
        if (layout.GetError().reason == std::errc::no_such_file_or_directory) return report;
        report.portable = true;
        report.problem = "runtime: " + layout.GetError().what;
        return report;
    }
    report.portable = true;
    report.end = layout->end;
    report.files = layout->files.size();
    report.unpackedSize = layout->header.unpackedSize;
    report.hash = portable::HashHex(layout->header.hash);
    // The counts are filled in first, so a mismatch still reports them.
    const auto hash = portable::HashRange(fd.Get(), layout->manifestAt, layout->end);
    if (!hash)
        report.problem = "runtime: " + hash.GetError().what;
    else if (*hash != layout->header.hash)
        report.problem = "runtime: checksum does not match: the file is damaged";
    return report;
}

platform::Result<std::filesystem::path> PortableBlank(const std::filesystem::path& blank) {
    if (CheckRuntime(blank).portable) return blank;
    const std::filesystem::path beside = blank.parent_path() / kPortableBlankName;
    if (CheckRuntime(beside).portable) return beside;
    return Refusal(beside.string() + ": no portable blank unlocker there");
}

std::string RuntimeLine(const RuntimeReport& report) {
    return "runtime: portable, " + std::to_string(report.files) + " files, " +
           std::to_string(report.unpackedSize) + " bytes unpacked, XXH3-128 " + report.hash;
}

}  // namespace packager
