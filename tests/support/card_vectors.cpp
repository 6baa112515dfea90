/*
 * Reads tab-separated card vectors from the test data, skipping blank and "#" lines and reporting
 * unreadable input as test failures.
 */
#include "support/card_vectors.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fstream>

namespace support {

std::vector<CardVector> ReadCardVectors() {
    std::ifstream in(TestDataDir() / "data" / "card_vectors.txt", std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "tests/data/card_vectors.txt cannot be read";
        return {};
    }
    std::vector<CardVector> vectors;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Without any tab t1 is npos and t1 + 1 wraps to 0, so the second search fails too and
        // testing t2 is enough.
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        if (t2 == std::string::npos) {
            ADD_FAILURE() << "a card vector without three fields: " << line;
            continue;
        }
        vectors.push_back({line.substr(0, t1), line.substr(t1 + 1, t2 - t1 - 1), line.substr(t2 + 1), line});
    }
    return vectors;
}

}  // namespace support
