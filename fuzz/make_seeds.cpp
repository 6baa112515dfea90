// Writes the hand-made seeds of the install walk, logo and catalogue fuzz targets into the
// folder given (normally fuzz/seeds): unlocker files from the tests' payload builder,
// bitmaps and a PNG, and catalogues with journals.
//   cmake --build build --target fuzz_seed_maker && build/fuzz/fuzz_seed_maker fuzz/seeds
#include "catalogue/prod_file.h"
#include "catalogue/product_record.h"
#include "support/payload_builder.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using testsupport::BitmapSpec;
using testsupport::PayloadItemSpec;
using testsupport::PayloadSpec;

namespace {

// Makes the target's sub-folder if needed and replaces a seed of the same name, so the maker can
// be run again over an existing folder.
void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives one product in its encoded form. Results can simply be joined to make a product.dat, as
// records follow each other without separators.
std::string Record(const std::string& code, const std::string& name, const std::string& price) {
    orvandel::ProductRecord r;
    r.Code = code;
    r.Name = name;
    r.Price = price;
    r.Description = "One line.\r\nTwo.";
    const auto bytes = r.Encode();
    return std::string(bytes.data(), bytes.size());
}

// The fill has alpha 128, so the PNG carries half-transparent pixels, which a plain opaque picture
// would not exercise.
std::string Png(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qRgba(30, 90, 200, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_maker SEEDS-FOLDER\n");
        return 2;
    }
    // Has to come before the application is constructed, which is when Qt reads it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const fs::path seeds = argv[1];
    // A fixed time shared by all items, not the clock, so that a new run does not change their
    // stamps.
    const std::uint32_t stamp = testsupport::DosStamp(2024, 5, 17, 9, 30, 0);

    // Install walk: a named folder with sub-folders, files in the current folder with a
    // logo and a checksum, and names the walk refuses.
    {
        PayloadSpec p;
        p.folderName = "TIDES";
        p.checksum = true;
        // The literal is split after \x7f because E is a hex digit and would be taken into the
        // escape. Each folder is listed before the files inside it.
        p.items = {{false, "TIDES", "\x7f" "ELF program", stamp},
                   {true, "\\CHARTS", "", stamp},
                   {false, "CHARTS\\NORTH.TXT", "north\r\n", stamp},
                   {true, "\\CHARTS\\OLD", "", stamp},
                   {false, "CHARTS\\OLD\\1990.TXT", "old", stamp}};
        Write(seeds / "install_walk" / "folder_tree", testsupport::BuildUnlocker(p));
    }
    {
        PayloadSpec p;
        p.runOption = 3;
        p.logo = testsupport::MakeBitmap(BitmapSpec{16, 12, 4});
        p.items = {{false, "prog.exe", "#!/bin/sh\n", stamp}, {false, "README", "read me", stamp}};
        Write(seeds / "install_walk" / "here_with_logo", testsupport::BuildUnlocker(p));
    }
    {
        PayloadSpec p;
        p.folderName = "SAFE";
        // SAFE and GOOD are also the folder and file that the install walk target puts in place
        // beforehand, so the plain item meets a customer's file. The other five try a parent step,
        // a host path, a drive prefix, a climb out through a folder and a carriage return.
        p.items = {{false, "GOOD", "g", stamp},     {false, "..\\UP", "u", stamp},
                   {false, "\\\\HOST\\X", "h", stamp}, {false, "C:X", "c", stamp},
                   {true, "\\A\\..\\..", "", stamp},  {false, "A\rB", "r", stamp}};
        Write(seeds / "install_walk" / "refused_names", testsupport::BuildUnlocker(p));
    }
    {
        PayloadSpec p;
        p.folderName = "DUP";
        // X comes as a file, again as a file with other bytes, and then as a folder, so both kinds
        // of name clash occur in one walk.
        p.items = {{false, "X", "one", stamp}, {false, "X", "two", stamp},
                   {true, "\\X", "", stamp}, {false, "Y", "short", stamp, 400}};
        Write(seeds / "install_walk" / "duplicates_and_short", testsupport::BuildUnlocker(p));
    }

    // Logo: bitmaps of each depth the unlocker reads, a damaged one and a PNG.
    Write(seeds / "logo" / "bmp1", testsupport::MakeBitmap(BitmapSpec{33, 7, 1}));
    Write(seeds / "logo" / "bmp8_palette", testsupport::MakeBitmap(BitmapSpec{20, 20, 8, 5}));
    // Bitmap rows are padded to a multiple of four bytes: 150 pixels of 3 bytes make 450, stored
    // as 452, while the 20-pixel row at 8 bits above needs no padding.
    Write(seeds / "logo" / "bmp24_large", testsupport::MakeBitmap(BitmapSpec{150, 12, 24}));
    Write(seeds / "logo" / "bmp4_cut", testsupport::MakeBitmap(BitmapSpec{9, 9, 4, {}, {}, {}, 3}));
    Write(seeds / "logo" / "png", Png(200, 50));

    // Catalogue: header byte (change, sort), journal length, journal, product.dat.
    const auto catalogue = [](unsigned change, unsigned sort, const std::string& journal,
                              const std::string& file) {
        std::string s;
        s += static_cast<char>(change | sort << 2);
        // The journal's length goes low byte first, as the target reads it: 600 is 0x0258, written
        // as 0x58 then 0x02. Two bytes hold at most 65535, so a journal must not be longer.
        s += static_cast<char>(journal.size() & 0xFF);
        s += static_cast<char>(journal.size() >> 8);
        return s + journal + file;
    };
    // Stored out of code order, so sorting has work to do. The lower-case almanac separates
    // comparing by bytes from ignoring case, and the prices separate text from amounts: as text
    // 100.00 comes before 19.95 and 5.00.
    const std::string three = Record("TIDES", "Tide Tables", "19.95") +
                              Record("ABCDE", "almanac", "5.00") + Record("ZZZZZ", "Zebra", "100.00");
    std::string freed = three;
    // Clears the first byte of the code in the second record, ABCDE. The file keeps its length,
    // and the record after it keeps its place.
    freed[orvandel::ProductRecord::kSize + orvandel::ProductRecord::kCodeOffset] = 0;
    // Has the code of the first stored record but another name and price, so the journal's version
    // can be told from the one in the file.
    const std::string newRecord = Record("TIDES", "Tide Tables 2", "24.95");
    // An empty journal gives a length of 0, for which the target removes the journal file instead
    // of writing one.
    Write(seeds / "catalogue_file" / "add", catalogue(0, 1, "", three));
    Write(seeds / "catalogue_file" / "update_by_code", catalogue(1, 0, "", three));
    Write(seeds / "catalogue_file" / "remove_by_price", catalogue(2, 2, "", freed));
    // The 7 bytes of "partial" after three whole records leave a tail that is no whole record and
    // must not be counted as a product.
    Write(seeds / "catalogue_file" / "whole_journal",
          catalogue(0, 1, orvandel::JournalEntry(0, newRecord.data()), three + "partial"));
    // The cut is made before the length is taken, so the header matches the shortened journal and
    // product.dat still starts at the right byte.
    Write(seeds / "catalogue_file" / "cut_journal",
          catalogue(1, 3, orvandel::JournalEntry(2, newRecord.data()).substr(0, 600), freed));
    return 0;
}
