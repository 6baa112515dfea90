// What the customer reads of an unlocker that cannot be used: the advice to download it again
// only where another download mends it.
#include "payload/infile.h"
#include "shell/payload_message.h"

#include "support/payload_builder.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

class PayloadMessageTest : public support::IsolatedTest {};

// The error text names the path where the file could not be opened at all. The advice to download
// again comes only where the file opened but its contents are unusable.
TEST_F(PayloadMessageTest, AdviceOnlyForADamagedPayload) {
    const fs::path file = env_.Root() / "unlocker";
    support::PayloadSpec noText;
    noText.textSize = 0;
    const struct {
        const char* what;
        std::function<void()> make;
        std::string message;
    } cases[] = {
        {"missing", [] {}, "Error opening unlocker: " + file.string()},
        {"a folder", [&] { fs::create_directory(file); }, "Error opening unlocker: " + file.string()},
        {"too short for a trailer", [&] { support::WriteFileBytes(file, "ab"); },
         "Unlocker is corrupted. Cannot find data. Please download it again."},
        {"no description text", [&] { support::WriteFileBytes(file, support::BuildUnlocker(noText)); },
         "Unlocker is corrupted. Text size is bad. Please download it again."},
    };
    for (const auto& c : cases) {
        // The path must be empty before a case sets it up: the folder made by the second case
        // would otherwise be in the way of the file that the third writes there.
        fs::remove_all(file);
        c.make();
        payload::TInfile reader(file.string(), 1024);
        const platform::Status opened = reader.Open();
        // The next line reads the error, so a case that opens after all has to stop the test here.
        ASSERT_FALSE(opened) << c.what;
        EXPECT_EQ(unlocker::PayloadMessage(opened.GetError()), c.message) << c.what;
    }
}

}  // namespace
