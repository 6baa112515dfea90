#pragma once

#include "payload/infile.h"
#include "payload/logo.h"
#include "payload/payload_extra.h"
#include "payload/payload_layout.h"

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace packager {

// What reading an unlocker as the unlocker reads it found.
struct CheckReport {
    bool opened = false;          // the payload was found and its header checked
    bool whole = false;           // and everything in it could be read to the end mark
    std::string problem;          // the first fault, UTF-8; empty when whole
    payload::TPayloadHeader header;
    payload::PayloadExtras extras;
    bool hasLogo = false;
    std::string logoSummary;      // when the logo could be read
    std::vector<payload::TItemRecord> items;
};

// Opens the payload as the unlocker does (with this bound on the text), reads the text and
// the logo, and walks every item and its data to the end mark, which must lie right before
// the trailer.
CheckReport CheckUnlocker(const std::filesystem::path& path, std::int32_t maxTextSize);

// A program file with nothing appended behind its ELF image: a blank unlocker.
bool IsBareProgram(const std::filesystem::path& path);

// What a logo is, for the publisher: "138 x 69, 8 bits a pixel, 17 colours".
std::string LogoSummary(const payload::Logo& logo);

// The header's fields, the logo and the items, one a line, UTF-8; item paths with "/".
void PrintReport(const CheckReport& report, std::ostream& out);

}  // namespace packager
