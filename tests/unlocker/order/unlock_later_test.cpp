#include "support/unlocker_gui_test.h"

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace support;

namespace {

class UnlockLaterTest : public UnlockerGuiTest {
protected:
    static PayloadSpec Product() {
        PayloadSpec s;
        s.publisherName = "Harbour Lane Software";
        s.voicePhone = "555-0100";
        s.faxPhone = "555-0199";
        s.emailAddress = "orders@harbourlane.example";
        s.productCode = "TT-100";
        s.productName = "Tide Table";
        s.priceText = "19.95";
        s.cardFlags = payload::kCardVisa | payload::kCardAmex;
        s.orderMethods = payload::kOrderByPhone | payload::kOrderByFax | payload::kOrderByEmail;
        s.cardKey = "Harbour Lane Software 2026";
        return s;
    }
    // Fills the entry dialog as the customer of the paid Visa e-mail order and presses
    // "Email Order".
    static void FillAndSend(QWidget* entry) {
        const struct { const char* field; const char* text; } typed[] = {
            {"NameTE", "Ann Example"}, {"CompanyTE", "Quay Ltd"}, {"AddressTE", "12 Harbour Road"},
            {"CityStateZipTE", "Porthaven, PH 12345"}, {"EmailTE", "ann@example.org"},
            {"DayPhoneTE", "555-0123"}, {"FaxTE", "555-0124"},
            {"CardNumberTE", "4111111111111111"}, {"ExpiresTE", "08/27"},
        };
        for (const auto& t : typed)
            if (auto* w = Find<QWidget>(entry, t.field)) QTest::keyClicks(w, QString::fromLatin1(t.text));
        if (auto* b = Find<QPushButton>(entry, "EmailOrderBtn")) b->click();
    }
    // The same order placed with the keys alone: each field typed and left with Tab, an
    // arrow in the card list, Tab to "Email Order" and Space.
    static void FillAndSendByKeys(QWidget* entry) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(entry));
        const auto key = [entry](Qt::Key k) { QTest::keyClick(entry->focusWidget(), k); };
        for (const char* text : {"Ann Example", "Quay Ltd", "12 Harbour Road", "Porthaven, PH 12345",
                                 "ann@example.org", "555-0123", "555-0124", "4111111111111111",
                                 "08/27"}) {
            QTest::keyClicks(entry->focusWidget(), QString::fromLatin1(text));
            key(Qt::Key_Tab);
        }
        ASSERT_EQ(entry->focusWidget()->objectName(), QStringLiteral("CardList"));
        key(Qt::Key_Down);
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        ASSERT_EQ(entry->focusWidget()->objectName(), QStringLiteral("EmailOrderBtn"));
        key(Qt::Key_Space);
    }
    // The same with the mouse, choosing the second card by a click.
    static void FillAndSendByMouse(QWidget* entry) {
        auto* list = Find<QListWidget>(entry, "CardList");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(1)).center());
        FillAndSend(entry);
    }
    // Runs one order through the packed unlocker; the form's bytes.
    std::string Order(const ModalDriver::Action& fill, SeenBox* status) {
        MainDlg dlg(Write(Product()), 1024);
        if (dlg.Initialise() != 0) return {};
        ModalDriver driver;
        driver.Then(fill).Then(support::RecordAndPress(status));
        ClickSoon(dlg, "UnlockLaterBtn");
        EXPECT_EQ(dlg.Run(), 0);
        EXPECT_TRUE(driver.Done());
        return support::ReadFileBytes(env_.Home() / "TideTab.TXT");
    }
    static void ClickSoon(MainDlg& dlg, const char* button) {
        QTimer::singleShot(0, &dlg, [&dlg, button] {
            if (auto* b = Find<QPushButton>(&dlg, button)) b->click();
        });
    }
};

}  // namespace

TEST_F(UnlockLaterTest, SavedFormEndsTheProgramWithZero) {
    MainDlg dlg(Write(Product()), 1024);
    ASSERT_EQ(dlg.Initialise(), 0);
    EXPECT_TRUE(Find<QPushButton>(&dlg, "UnlockLaterBtn")->isEnabled());
    SeenBox status;
    ModalDriver driver;
    driver.Then(FillAndSend).Then(support::RecordAndPress(&status));
    ClickSoon(dlg, "UnlockLaterBtn");
    EXPECT_EQ(dlg.Run(), 0);
    EXPECT_TRUE(dlg.Ended());
    EXPECT_EQ(status.caption, QStringLiteral("Unlocker Order Status"));
    EXPECT_EQ(status.icon, QMessageBox::Information);
    EXPECT_EQ(support::ReadFileBytes(env_.Home() / "TideTab.TXT"),
              support::ReadFileBytes(support::TestDataDir() / "unlocker" / "order" /
                                         "golden" / "email_paid_visa.txt"));
}

TEST_F(UnlockLaterTest, AnOrderByKeysAloneIsTheOrderByMouse) {
    SeenBox byMouse, byKeys;
    const std::string mouse = Order(FillAndSendByMouse, &byMouse);
    const std::filesystem::path form = env_.Home() / "TideTab.TXT";
    std::filesystem::remove(form);
    const std::string keys = Order(FillAndSendByKeys, &byKeys);
    EXPECT_NE(mouse.find("AMEX: (Encypted for your safety) \r\n"), std::string::npos) << mouse;
    EXPECT_EQ(keys, mouse);
    EXPECT_EQ(byKeys.text, QStringLiteral("The order form has been saved as %1.\n"
                                          "Please paste the form's text into an email and send it to "
                                          "orders@harbourlane.example.")
                               .arg(QString::fromStdString(form.string())));
}

TEST_F(UnlockLaterTest, TheCopiedFormKeepsTheProgramUntilTheCustomerQuits) {
    QApplication::clipboard()->clear();
    std::string form;
    bool stayedOpen = false;
    bool endedByOk = true;
    MainDlg dlg(Write(Product()), 1024);
    ASSERT_EQ(dlg.Initialise(), 0);
    const auto copyThenOk = [&](QWidget* box) {
        form = support::ReadFileBytes(env_.Home() / "TideTab.TXT");
        support::PressButton(box, QStringLiteral("Copy Form Text"));
        stayedOpen = box->isVisible();
        support::PressButton(box, QStringLiteral("OK"));
        // Once the box has gone, the main dialog is still there to quit.
        QTimer::singleShot(0, &dlg, [&] {
            endedByOk = dlg.Ended();
            ClickSoon(dlg, "QuitBtn");
        });
    };
    ModalDriver driver;
    driver.Then(FillAndSend).Then(copyThenOk);
    ClickSoon(dlg, "UnlockLaterBtn");
    EXPECT_EQ(dlg.Run(), 0);
    EXPECT_TRUE(stayedOpen);
    EXPECT_FALSE(endedByOk);
    ASSERT_FALSE(form.empty());
    // The file's text with the line ends of the clipboard here.
    QString expected = QString::fromLatin1(form.data(), qsizetype(form.size()));
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("\n<QVOF>\n")));
}

// The desktop's mail program, as xdg-open finds it: a stand-in that records the URL it is
// given, registered for "mailto:" links in the test's home through a desktop entry and
// mimeapps.list. Without the registration the desktop has no mail program.
class MailProgramTest : public UnlockLaterTest {
protected:
    void SetUp() override {
        UnlockLaterTest::SetUp();
        // Nothing of the machine's own desktop: only the test's files count.
        Set("XDG_DATA_HOME", env_.Root() / "data");
        Set("XDG_DATA_DIRS", env_.Root() / "no-system-data");
        Set("XDG_CONFIG_DIRS", env_.Root() / "no-system-config");
        Set("XDG_CURRENT_DESKTOP", {});
        Set("DESKTOP_SESSION", {});
        Set("BROWSER", "/bin/false");
        // xdg-open looks for a desktop's handlers only with a display named.
        if (!std::getenv("DISPLAY")) Set("DISPLAY", ":kit-test");
    }
    void TearDown() override {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->had) ::setenv(it->name.c_str(), it->value.c_str(), 1);
            else ::unsetenv(it->name.c_str());
        }
        UnlockLaterTest::TearDown();
    }
    void Set(const char* name, const std::filesystem::path& value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old != nullptr, old ? old : ""});
        if (value.empty()) ::unsetenv(name);
        else ::setenv(name, value.c_str(), 1);
    }
    std::filesystem::path Record() const { return env_.Root() / "mail-program-got"; }
    void RegisterStandIn() {
        const std::filesystem::path program = env_.Root() / "mail-standin";
        support::WriteFileBytes(program, "#!/bin/sh\nprintf '%s' \"$1\" > \"" +
                                                 Record().string() + ".part\" && mv \"" +
                                                 Record().string() + ".part\" \"" +
                                                 Record().string() + "\"\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(env_.Root() / "data" / "applications");
        support::WriteFileBytes(env_.Root() / "data" / "applications" / "standin-mail.desktop",
                                    "[Desktop Entry]\nType=Application\nName=Stand-in Mail\n"
                                    "Exec=" + program.string() + " %u\n"
                                    "MimeType=x-scheme-handler/mailto;\nNoDisplay=true\n");
        std::filesystem::create_directories(env_.Config());
        support::WriteFileBytes(env_.Config() / "mimeapps.list",
                                    "[Default Applications]\n"
                                    "x-scheme-handler/mailto=standin-mail.desktop\n");
    }
    // Places the e-mail order and presses "Open in Mail Program" in the status box; `then`
    // runs on what comes up over it, if anything, and the box is closed with OK.
    void OrderAndOpenMail(const ModalDriver::Action& overBox) {
        MainDlg dlg(Write(Product()), 1024);
        ASSERT_EQ(dlg.Initialise(), 0);
        ModalDriver driver(15000);
        driver.Then(FillAndSend).Then([this](QWidget* box) {
            support::PressButton(box, QStringLiteral("Open in Mail Program"));
            if (!overBox_) {
                support::WaitFor([this] { return std::filesystem::exists(Record()); }, 10000);
                support::PressButton(box, QStringLiteral("OK"));
            }
        });
        overBox_ = bool(overBox);
        if (overBox) driver.Then(overBox).Then([](QWidget* box) {
            support::PressButton(box, QStringLiteral("OK"));
        });
        ClickSoon(dlg, "UnlockLaterBtn");
        EXPECT_EQ(dlg.Run(), 0);
        EXPECT_TRUE(driver.Done());
    }
    struct Saved { std::string name; bool had; std::string value; };
    std::vector<Saved> saved_;
    bool overBox_ = false;
};

TEST_F(MailProgramTest, OpensANewMessageToThePublisherWithTheForm) {
    RegisterStandIn();
    OrderAndOpenMail({});
    ASSERT_TRUE(std::filesystem::exists(Record()));
    const QUrl got(QString::fromStdString(support::ReadFileBytes(Record())));
    EXPECT_EQ(got.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(got.path(), QStringLiteral("orders@harbourlane.example"));
    const QUrlQuery query(got);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Order: Tide Table"));
    // The body is the saved form, its line ends as a message's.
    const std::string form = support::ReadFileBytes(env_.Home() / "TideTab.TXT");
    EXPECT_EQ(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
              QString::fromLatin1(form.data(), qsizetype(form.size())));
}

TEST_F(MailProgramTest, ADesktopWithoutAMailProgramIsTold) {
    SeenBox told;
    OrderAndOpenMail(support::RecordAndPress(&told));
    EXPECT_TRUE(told.text.startsWith(QStringLiteral("No mail program is set up on this desktop.")))
        << told.text.toStdString();
    EXPECT_EQ(told.icon, QMessageBox::Warning);
    EXPECT_FALSE(std::filesystem::exists(Record()));
}

TEST_F(UnlockLaterTest, CancelledOrUnsavedFormKeepsTheMainDialog) {
    MainDlg dlg(Write(Product()), 1024);
    ASSERT_EQ(dlg.Initialise(), 0);
    dlg.show();
    {
        ModalDriver driver;
        driver.Then([](QWidget* entry) { support::PressButton(entry, QStringLiteral("Cancel")); });
        Find<QPushButton>(&dlg, "UnlockLaterBtn")->click();
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_FALSE(dlg.Ended());

    // A home folder that is not there: the form cannot be created.
    const std::string missing = (env_.Root() / "gone").string();
    ::setenv("HOME", missing.c_str(), 1);
    SeenBox error;
    {
        ModalDriver driver;
        driver.Then(FillAndSend).Then(support::RecordAndPress(&error));
        Find<QPushButton>(&dlg, "UnlockLaterBtn")->click();
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(error.text, QStringLiteral("Unable to create order form."));
    EXPECT_EQ(error.caption, QStringLiteral("Unlocker Error"));
    EXPECT_EQ(error.icon, QMessageBox::Warning);
    EXPECT_FALSE(dlg.Ended());
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(UnlockLaterTest, HelpShowsTheHelpDialog) {
    MainDlg dlg(Write(Product()), 1024);
    ASSERT_EQ(dlg.Initialise(), 0);
    dlg.show();
    QString caption;
    ModalDriver driver;
    driver.Then([&caption](QWidget* help) {
        caption = help->windowTitle();
        support::PressButton(help, QStringLiteral("OK"));
    });
    Find<QPushButton>(&dlg, "HelpBtn")->click();
    EXPECT_EQ(caption, QStringLiteral("Help"));
    EXPECT_FALSE(dlg.Ended());
}
