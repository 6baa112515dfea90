/*
 * Fills a file with made-up product records, encoded and written one at a time from a generator
 * with a fixed seed.
 */
#include "catalogue_fixture.h"

#include "catalogue/product_record.h"
#include "process.h"

#include <fstream>
#include <random>
#include <string>

namespace bench {

void WriteCatalogue(const std::filesystem::path& path, int records) {
    WriteCatalogue(path, records, CodeOrder::Random);
}

void WriteCatalogue(const std::filesystem::path& path, int records, CodeOrder order) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937 rng(42);
    for (int i = 0; i < records; ++i) {
        orvandel::ProductRecord r;
        // Random codes may repeat. Alternating ones for i = 0, 1, 2, 3 are C1000000, C5000000,
        // C1000001, C5000001.
        r.Code = order == CodeOrder::Random
                     ? "C" + std::to_string(rng() % 1000000)
                     : "C" + std::to_string((i % 2 == 0 ? 1000000 : 5000000) + i / 2);
        r.Name = "Product " + std::to_string(rng() % 100000);
        r.Price = std::to_string(rng() % 1000) + "." + std::to_string(10 + rng() % 90);
        r.Description = "A description of some length\r\nwith two lines";
        const auto bytes = r.Encode();
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    // A failed open or write leaves the stream failed, so this one test after the flush covers
    // them too.
    if (!out.flush()) Fail("cannot write " + path.string());
}

}  // namespace bench
