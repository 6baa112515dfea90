// The desk's modules as the desk meets them: loaded on the first command that needs one,
// and, when one is missing, broken or of another build, refused with a message that names
// the file and why, the desk going on.
#include "email/gui/email_commands.h"
#include "platform/module.h"
#include "shell/gui/desk_app.h"
#include "support/gui_test.h"
#include "testsupport/recording_desk_ui.h"

#include <QPrintDialog>

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

using namespace support;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

const char* const kNoAccount = "No mail account is set. Choose Mail Account from the File menu.";

class DeskModuleTest : public GuiTest {
protected:
    void SetUp() override {
        modules_ = env_.Home() / "modules";
        fs::create_directories(modules_);
        platform::SetModuleFolderForTests(modules_);
        app_ = std::make_unique<orvandel::DeskApp>(ui_);
        app_->State().settings.Data = (env_.Home() / "data").string() + "/";
        app_->Assemble();
    }
    void TearDown() override {
        app_.reset();
        platform::SetModuleFolderForTests({});
        GuiTest::TearDown();
    }
    fs::path Module(const char* name = "orvandel-mail.so") const { return modules_ / name; }
    // A copy, so that each test's module is a file of its own to the loader.
    void Put(const fs::path& from, const char* name = "orvandel-mail.so") {
        fs::copy_file(from, Module(name), fs::copy_options::overwrite_existing);
    }

    testsupport::RecordingDeskUi ui_;
    std::unique_ptr<orvandel::DeskApp> app_;
    fs::path modules_;
};

TEST_F(DeskModuleTest, TheModuleIsLoadedOnFirstUse) {
    Put(KIT_TEST_MAIL_MODULE);
    app_->EmailFeature()->FetchOrdersClick();
    EXPECT_EQ(ui_.messages, std::vector<std::string>{kNoAccount});
}

TEST_F(DeskModuleTest, AModuleThatCannotBeUsedIsNamedWithWhy) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> put;  // empty: no module at all
        const char* why;
    } cases[] = {
        {"missing", {}, "cannot open shared object file: No such file or directory"},
        {"not a module", [](const fs::path& m) { std::ofstream(m) << std::string(200, 'x'); },
         "invalid ELF header"},
        {"without the entry", [](const fs::path& m) { fs::copy_file(KIT_TEST_MAIL_MODULE_NO_ENTRY, m); },
         "undefined symbol: orvandel_mail_module"},
        {"of another build", [](const fs::path& m) { fs::copy_file(KIT_TEST_MAIL_MODULE_OTHER, m); },
         "it belongs to another version of the desk (0.1, interface 999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Module());
        ui_.messages.clear();
        if (c.put) c.put(Module());
        app_->EmailFeature()->MailAccountClick();
        ASSERT_EQ(ui_.messages.size(), 1u);
        EXPECT_THAT(ui_.messages[0], HasSubstr("The mail commands cannot be used. Unable to load " +
                                               Module().string() + ": "));
        EXPECT_THAT(ui_.messages[0], HasSubstr(c.why));
        EXPECT_EQ(app_->EmailFeature()->Mail(), nullptr);
    }
    // Put in place afterwards, the module is loaded at the next use (in a folder of its own:
    // the refused module of another build is still loaded under the old name).
    modules_ = env_.Home() / "later";
    fs::create_directories(modules_);
    platform::SetModuleFolderForTests(modules_);
    Put(KIT_TEST_MAIL_MODULE);
    ui_.messages.clear();
    app_->EmailFeature()->FetchOrdersClick();
    EXPECT_EQ(ui_.messages, std::vector<std::string>{kNoAccount});
}

// Printing stands apart: without its module the print dialog is not there, and the message
// names that module; with it, the dialog is Qt's, made once.
TEST_F(DeskModuleTest, ThePrintDialogComesWithThePrintModule) {
    orvandel::EmailCommands& email = *app_->EmailFeature();
    EXPECT_EQ(email.PrintDialog(), nullptr);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_THAT(ui_.messages[0], HasSubstr("Printing cannot be used. Unable to load " +
                                           Module("orvandel-print.so").string() + ": "));
    Put(KIT_TEST_PRINT_MODULE, "orvandel-print.so");
    QDialog* print = email.PrintDialog();
    EXPECT_TRUE(qobject_cast<QPrintDialog*>(print));
    EXPECT_EQ(email.PrintDialog(), print);
    EXPECT_EQ(ui_.messages.size(), 1u);
}

}  // namespace
