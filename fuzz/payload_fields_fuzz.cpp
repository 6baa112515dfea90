// Feeds arbitrary bytes as the payload's header and records (and whatever follows them) to
// the reader, in an unlocker file made large by a sparse tail, so that every size in the
// header and in the item records can point far: run with a low memory cap (fuzz/run.sh), a
// size used before it is checked against what the file holds shows as an out-of-memory.
#include "payload/infile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The file's length: far beyond the memory cap.
constexpr std::int64_t kFileLength = std::int64_t(256) << 20;
constexpr std::string_view kImage = "\x7f" "ELF stand-in image";
// The walk reads at most this much item data per input, so a large item costs no time.
constexpr std::size_t kDataBudget = std::size_t(1) << 20;

int FileDescriptor() {
    static const int fd = ::memfd_create("payload-fields-fuzz", 0);
    if (fd < 0) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = FileDescriptor();
    if (size > std::size_t(kFileLength) / 2 || ::ftruncate(fd, 0) != 0) return 0;
    if (::pwrite(fd, kImage.data(), kImage.size(), 0) != static_cast<ssize_t>(kImage.size())) std::abort();
    if (size && ::pwrite(fd, data, size, off_t(kImage.size())) != static_cast<ssize_t>(size)) std::abort();
    // The payload runs from the image's end to the trailer; zeros (a sparse tail) fill it.
    if (::ftruncate(fd, kFileLength - 4) != 0) std::abort();
    char trailer[4];
    payload::PutU32(trailer, std::uint32_t(kFileLength - std::int64_t(kImage.size())));
    if (::pwrite(fd, trailer, 4, kFileLength - 4) != 4) std::abort();

    payload::TInfile reader("/proc/self/fd/" + std::to_string(fd), 8192);
    if (!reader.Open()) return 0;
    (void)reader.ReadText();
    if (!reader.LoadLogo()) return 0;
    if (!reader.ReopenAtItems()) return 0;
    static char buffer[1 << 16];
    std::size_t budget = kDataBudget;
    for (int items = 0; items < 1000; ++items) {
        const payload::ItemStep step = reader.NextItem();
        if (step.status != payload::ItemStatus::Item) break;
        while (budget > 0) {
            const std::size_t n = reader.ReadItemData(buffer, std::min(sizeof buffer, budget));
            if (n == 0) break;
            budget -= n;
        }
    }
    reader.Close();
    return 0;
}
