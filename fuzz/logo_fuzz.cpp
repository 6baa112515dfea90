// Feeds arbitrary bytes as a logo: as the payload's logo block through the unlocker's
// parsing, picture and placement, and as a picture file through the packer's conversion,
// whose bitmap the unlocker must then read back at the size the packer gave it.
#include "fuzz_check.h"
#include "gui/logo_picture.h"
#include "product_file.h"
#include "shell/gui/logo_image.h"
#include "payload/logo.h"

#include <QGuiApplication>
#include <QImage>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void Fail(const char* what) { fuzz::Fail("logo", what); }

// One memory file serves the whole run and is never closed; the packer, which takes a path,
// reaches it through /proc/self/fd.
int PictureFile() {
    static const int fd = ::memfd_create("logo-fuzz", 0);
    if (fd < 0) std::abort();
    return fd;
}

// A block that does not parse or gives no picture is a valid refusal. Only an accepted one is held
// to its header's size and to a placement with sides from 1 to kLogoBox.
void ThroughUnlocker(std::string_view block) {
    const std::optional<payload::Logo> logo = payload::ParseLogo(block);
    if (!logo) return;
    const QImage image = unlocker::MakeLogoImage(*logo);
    if (image.isNull()) return;
    if (image.width() != logo->Width() || image.height() != logo->Rows())
        Fail("the picture's size is not the header's");
    const payload::LogoRect r = payload::LogoPlacement(image.width(), image.height());
    if (r.width <= 0 || r.height <= 0 || r.width > payload::kLogoBox || r.height > payload::kLogoBox) Fail("placement outside the box");
}

void ThroughPacker(const std::uint8_t* data, std::size_t size) {
    const int fd = PictureFile();
    // Emptied first, so that a shorter input is not followed by the end of a longer earlier one.
    if (::ftruncate(fd, 0) != 0) std::abort();
    if (size && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const platform::Result<packager::LogoBlock> read = packager::ReadLogoPicture("/proc/self/fd/" + std::to_string(fd));
    // The packer may refuse the bytes, but once it accepts them every later step has to succeed.
    if (!read) return;
    const packager::LogoBlock& block = *read;
    const std::optional<payload::Logo> logo = payload::ParseLogo(block.bitmap);
    if (!logo) Fail("the packer's bitmap is not one the unlocker reads");
    if (logo->Width() != block.width || logo->Rows() != block.height)
        Fail("the packer's bitmap has another size than it says");
    if (block.width > payload::kLogoBox || block.height > payload::kLogoBox) Fail("the packer's bitmap exceeds the box");
    // Stricter than in ThroughUnlocker, where a null picture is let pass: this bitmap was made by
    // the packer, so it must be drawable.
    if (unlocker::MakeLogoImage(*logo).isNull()) Fail("the packer's bitmap makes no picture");
}

}  // namespace

// libFuzzer calls this once before the first input. The platform is set before the application is
// built, because Qt picks it during construction; offscreen needs no display.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static, so the application lives on after this function returns, through all the inputs.
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ThroughUnlocker(std::string_view(reinterpret_cast<const char*>(data), size));
    ThroughPacker(data, size);
    return 0;
}
