/*
 * Checks the help dialog through its own widgets, looked up by object name, and through a grabbed
 * picture of the painted frame. The tests vary one product field, orderByEmail, and with it
 * whether the two instruction labels carry text. The last test tries each way of leaving the
 * dialog and pins down the result left behind.
 */
#include "order/gui/help_dlg.h"

#include "shell/product_info.h"

#include "support/gui_test.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using support::Find;
using unlocker::HelpDlg;
using unlocker::TProductInfo;

namespace {

class HelpDlgTest : public support::GuiTest {
protected:
    static TProductInfo Product(bool ordering) {
        TProductInfo p;
        p.orderByEmail = ordering;
        return p;
    }
};

}  // namespace

TEST_F(HelpDlgTest, LayoutTextsAndFrame) {
    HelpDlg dlg(Product(true), nullptr);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Help"));
    EXPECT_EQ(dlg.size(), QSize(481, 396));
    EXPECT_EQ(dlg.windowModality(), Qt::ApplicationModal);
    auto* ok = Find<QPushButton>(&dlg, "OKBtn");
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(ok->geometry(), QRect(381, 360, 87, 28));
    EXPECT_EQ(Find<QLabel>(&dlg, "VersionLabel")->text(), QStringLiteral("Unlocker version: 2.0"));
    auto* first = Find<QLabel>(&dlg, "Instruction1");
    auto* second = Find<QLabel>(&dlg, "Instruction2");
    EXPECT_TRUE(first->text().startsWith(QStringLiteral("Click the \"Unlock Later\" button.")));
    EXPECT_EQ(second->text(),
              QStringLiteral("A text file will be saved in your home folder. Fax or Email us this form."));
    // The frame is the rectangle around both labels, grown by 10 pixels at the sides and 8 above
    // and below, so it follows the labels when they move.
    const QRect frame = first->geometry().united(second->geometry()).adjusted(-10, -8, 10, 8);
    EXPECT_EQ(dlg.InstructionsFrame(), frame);
    dlg.show();
    const QImage shot = dlg.grab().toImage();
    const QRgb ink = dlg.palette().color(QPalette::WindowText).rgb();
    EXPECT_EQ(shot.pixel(frame.topLeft()), ink);
    EXPECT_EQ(shot.pixel(frame.bottomRight()), ink);
    // Two pixels in from the corner the ink must be gone: the frame is a thin outline, not a
    // filled box.
    EXPECT_NE(shot.pixel(frame.topLeft() + QPoint(2, 2)), ink);
}

TEST_F(HelpDlgTest, NoInstructionsWithoutFaxOrEmail) {
    HelpDlg dlg(Product(false), nullptr);
    EXPECT_TRUE(Find<QLabel>(&dlg, "Instruction1")->text().isEmpty());
    EXPECT_TRUE(Find<QLabel>(&dlg, "Instruction2")->text().isEmpty());
}

TEST_F(HelpDlgTest, EscapeIsIgnoredOkEnterAndClosingEndIt) {
    // Way 0 clicks OK, 1 presses Return and 2 closes the window. Each needs a fresh dialog because
    // the one before has ended.
    for (int way = 0; way < 3; ++way) {
        HelpDlg dlg(Product(true), nullptr);
        dlg.show();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        EXPECT_TRUE(dlg.isVisible()) << way;
        if (way == 0) QTest::mouseClick(Find<QPushButton>(&dlg, "OKBtn"), Qt::LeftButton);
        else if (way == 1) QTest::keyClick(&dlg, Qt::Key_Return);
        else dlg.close();
        EXPECT_FALSE(dlg.isVisible()) << way;
        EXPECT_EQ(dlg.result(), 0) << way;
    }
}
