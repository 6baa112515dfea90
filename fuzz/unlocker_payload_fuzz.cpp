// Feeds arbitrary bytes, as an unlocker file, to the payload reader: Open, the text, the
// logo and the item walk with its data.
#include "payload/infile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// One in-memory file for the whole run, rewritten for every input.
const std::string& FilePath() {
    static const std::string path = [] {
        const int fd = ::memfd_create("unlocker-fuzz", 0);
        if (fd < 0) std::abort();
        return "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

int FileDescriptor() { return std::stoi(FilePath().substr(14)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = FileDescriptor();
    if (::ftruncate(fd, 0) != 0) std::abort();
    if (size && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

    for (std::int32_t maxTextSize : {1024, 8192}) {
        payload::TInfile reader(FilePath(), maxTextSize);
        if (!reader.Open()) continue;
        (void)reader.ReadText();
        if (!reader.LoadLogo()) continue;
        reader.Close();
        if (!reader.ReopenAtItems()) continue;
        char buffer[2048];
        for (;;) {
            const payload::ItemStep step = reader.NextItem();
            if (step.status != payload::ItemStatus::Item || step.item.name == payload::kEndOfItems)
                break;
            if (step.item.kind == payload::ItemKind::Folder) continue;
            while (reader.ReadItemData(buffer, sizeof buffer) != 0) {}
        }
    }
    return 0;
}
