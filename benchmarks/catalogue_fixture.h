#pragma once
// A product.dat of generated products, as the desk writes them.
#include <filesystem>

namespace bench {

// `records` products with random codes, names and prices (the same for every run), written
// to `path` with the desk's own record encoder.
void WriteCatalogue(const std::filesystem::path& path, int records);

// How the codes of a written catalogue follow each other.
enum class CodeOrder {
    Random,       // as WriteCatalogue
    Alternating,  // a high code after each low one, ascending in each half
};
void WriteCatalogue(const std::filesystem::path& path, int records, CodeOrder order);

}  // namespace bench
