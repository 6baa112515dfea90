/*
 * Checks how the desk provides a reply text when the settings name none. Each test prepares a data
 * folder and the email setting, calls ChooseDefaultBoilerplate and then looks at both the setting
 * and the file. The setting changes only when it was empty and the file is there to be used, so a
 * failure leaves it empty.
 */
#include "shell/default_boilerplate.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

using orvandel::ChooseDefaultBoilerplate;
using orvandel::kDefaultBoilerplate;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

namespace {

class DefaultBoilerplateTest : public testsupport::IsolatedTest {
protected:
    // The folder is made here, but reply.txt is not, so each test starts without a boilerplate.
    DefaultBoilerplateTest() {
        std::filesystem::create_directories(Data());
        settings_.Data = Data().string() + "/";
    }
    std::filesystem::path Data() const { return env_.Home() / "data"; }
    std::filesystem::path Reply() const { return Data() / "reply.txt"; }

    orvandel::DeskSettings settings_;
};

}  // namespace

TEST_F(DefaultBoilerplateTest, WrittenOnceAndChosenWhileNoneIs) {
    ASSERT_TRUE(ChooseDefaultBoilerplate(settings_).Ok());
    EXPECT_EQ(settings_.email, Reply().string());
    EXPECT_EQ(ReadFileBytes(Reply()), std::string(kDefaultBoilerplate));
    // rfind with position 0 can match only at the start, so this tests the opening line, its line
    // ending included.
    EXPECT_EQ(kDefaultBoilerplate.rfind("Thank you for your order.\r\n", 0), 0u);

    // The publisher edits it; the next start keeps the edited text.
    WriteFileBytes(Reply(), "Our own words.\r\n");
    // An empty setting makes the call choose again; the existing file must then be adopted and not
    // overwritten.
    settings_.email.clear();
    ASSERT_TRUE(ChooseDefaultBoilerplate(settings_).Ok());
    EXPECT_EQ(settings_.email, Reply().string());
    EXPECT_EQ(ReadFileBytes(Reply()), "Our own words.\r\n");
}

TEST_F(DefaultBoilerplateTest, AnotherChosenStaysAndNothingIsWritten) {
    settings_.email = (env_.Home() / "mine.txt").string();
    ASSERT_TRUE(ChooseDefaultBoilerplate(settings_).Ok());
    EXPECT_EQ(settings_.email, (env_.Home() / "mine.txt").string());
    EXPECT_FALSE(std::filesystem::exists(Reply()));
}

TEST_F(DefaultBoilerplateTest, ADataFolderThatCannotBeWrittenChoosesNothing) {
    // A file where the data folder should be: nothing can be written into it, even by root.
    WriteFileBytes(env_.Home() / "taken", "");
    settings_.Data = (env_.Home() / "taken").string() + "/";
    const platform::Status written = ChooseDefaultBoilerplate(settings_);
    ASSERT_FALSE(written.Ok());
    // The error names the file that was to be written and not just the folder.
    EXPECT_EQ(written.GetError().file, env_.Home() / "taken" / "reply.txt");
    EXPECT_EQ(settings_.email, "");
}
