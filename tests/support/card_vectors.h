#pragma once

// The card number test vectors that both programs' tests are checked against
// (tests/data/card_vectors.txt): key text, card number as typed, the "<CCNO>" value's hex.

#include <string>
#include <vector>

namespace support {

struct CardVector {
    std::string key;   // empty: the default key text
    std::string card;
    std::string hex;   // upper-case digits, two a byte
    std::string line;  // the whole line, for failure messages
};

// Every vector of the file, in its order; fails the test (and gives none) when the file is
// missing or a line has not three fields.
std::vector<CardVector> ReadCardVectors();

}  // namespace support
