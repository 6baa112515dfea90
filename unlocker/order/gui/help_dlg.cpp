/*
 * Builds and runs a fixed-size modal dialog that tells the customer how to place an order. The
 * constructor lays out labels and button in dialog units, centres the window, then settles fonts
 * and texts; Run blocks in exec until the dialog ends. The frame round the instructions is no
 * widget: paintEvent draws it from the labels' geometry, so moving a label moves the frame. The
 * product is read during construction and not kept.
 */
#include "order/gui/help_dlg.h"

#include "order/gui/cell_font.h"
#include "shell/product_info.h"
#include "shell/gui/window_helpers.h"

#include "platform/gui/dialog_units.h"
#include "platform/gui/fonts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace unlocker {
namespace {

constexpr platform::DialogBase kBase = platform::kMsSansSerif10;

QLabel* MakeLabel(QWidget* parent, const char* role, int id, const QString& text, int x, int y,
                  int w, int h) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(role));
    label->setProperty("controlId", id);
    label->setGeometry(platform::DialogRect(x, y, w, h, kBase));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

HelpDlg::HelpDlg(const TProductInfo& product, QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("HelpDlg"));
    setWindowTitle(QStringLiteral("Help"));
    setWindowModality(Qt::ApplicationModal);
    setFont(platform::MapFont(QStringLiteral("MS Sans Serif"), 0));
    setFixedSize(platform::DialogX(275, kBase), platform::DialogY(198, kBase));

    okBtn_ = new QPushButton(QStringLiteral("OK"), this);
    okBtn_->setObjectName(QStringLiteral("OKBtn"));
    okBtn_->setProperty("controlId", kOkId);
    okBtn_->setGeometry(platform::DialogRect(218, 180, 50, 14, kBase));
    okBtn_->setDefault(true);
    // done(0) makes exec return 0, the same code closing the window gives.
    connect(okBtn_, &QPushButton::clicked, this, [this] { done(0); });

    instruction1_ = MakeLabel(
        this, "Instruction1", kInstruction1Id,
        QStringLiteral("Click the \"Unlock Later\" button. An order form will appear. Complete "
                       "the form and click the \"Email\" or \"Fax\" button."),
        22, 90, 210, 16);
    instruction2_ = MakeLabel(this, "Instruction2", kInstruction2Id,
                              QStringLiteral("A text file will be saved in your home folder. Fax "
                                             "or Email us this form."),
                              22, 110, 212, 16);
    version_ = MakeLabel(this, "VersionLabel", kVersionId, QString(), 14, 150, 97, 8);

    CentreWindow(this);
    const QFont instructions = CellFont(16);
    // Both instructions in one size, the one that lets both fit.
    SetFittingFont(instruction1_, instructions);
    SetFittingFont(instruction2_, instructions);
    // Each label was fitted to its own text, so the sizes may differ. If one came out at 13 pixels
    // and the other at 16, both get 13; the larger could overflow the other label.
    const QFont smaller = instruction1_->font().pixelSize() < instruction2_->font().pixelSize()
                              ? instruction1_->font()
                              : instruction2_->font();
    instruction1_->setFont(smaller);
    instruction2_->setFont(smaller);
    version_->setText(QStringLiteral("Unlocker version: 2.0"));
    SetFittingFont(version_, CellFont(14));
    // A product sold by telephone only has no form to save.
    if (!product.orderByFax && !product.orderByEmail) {
        // Clearing the text leaves the label's geometry alone, so the frame is still painted at
        // full size, around nothing.
        instruction1_->clear();
        instruction2_->clear();
    }
}

HelpDlg::~HelpDlg() = default;

int HelpDlg::Run() {
    exec();
    return 0;
}

QRect HelpDlg::InstructionsFrame() const {
    // In dialog units the two labels together span 22 to 234 across and 90 to 126 down. The
    // margins of 10 and 8 are added after the conversion, so they are pixels.
    return instruction1_->geometry().united(instruction2_->geometry()).adjusted(-10, -8, 10, 8);
}

void HelpDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreWindow(this);
}

void HelpDlg::keyPressEvent(QKeyEvent* event) {
    // Escape would cancel; this dialog only ends through "OK" or being closed.
    if (event->key() == Qt::Key_Escape) {
        // Returning before the base class keeps QDialog from rejecting the dialog, and accepting
        // the event stops it from travelling on to the owner.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void HelpDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(Qt::NoBrush);
    const QRect frame = InstructionsFrame();
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size: 100 wide covers
    // 101 columns. Taking one off keeps the outline inside the frame.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
}

}  // namespace unlocker
