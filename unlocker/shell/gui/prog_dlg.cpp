/*
 * Builds a status window of fixed size and turns byte counts into the bar's position. A cancel
 * request only raises a flag here: the code that installs has to poll it through CancelPressed and
 * close the window itself.
 */
#include "shell/gui/prog_dlg.h"

#include "shell/product_info.h"
#include "shell/gui/window_helpers.h"

#include "platform/gui/dialog_units.h"
#include "platform/gui/fonts.h"
#include "platform/gui/qt_text.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace unlocker {

ProgDlg::ProgDlg(const TProductInfo& product, QWidget* owner) : QDialog(owner) {
    constexpr platform::DialogBase base = platform::kMsSansSerif8;
    setObjectName(QStringLiteral("ProgDlg"));
    setWindowTitle(QStringLiteral("Status"));
    setModal(false);
    // A status window: no close button to press while files are written.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(platform::MapFont(QStringLiteral("MS Sans Serif"), 0));
    setFixedSize(platform::DialogX(226, base), platform::DialogY(80, base));
    statusText_ = new QLabel(this);
    statusText_->setObjectName(QStringLiteral("StatusText"));
    statusText_->setProperty("controlId", kStatusTextId);
    statusText_->setGeometry(platform::DialogRect(12, 27, 201, 12, base));
    statusText_->setAlignment(Qt::AlignCenter);
    statusText_->setText(QStringLiteral("Unlocking %1...").arg(platform::FromCp1252(product.productName)));

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setAccessibleName(QStringLiteral("Bytes written"));
    progressBar_->setGeometry(platform::DialogRect(12, 45, 201, 10, base));
    // The bar counts in thousandths because it takes int values, which a 64-bit byte count could
    // exceed.
    progressBar_->setRange(0, 1000);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);

    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    cancelBtn_->setGeometry(platform::DialogRect(88, 58, 50, 14, base));
    cancelBtn_->setDefault(true);
    connect(cancelBtn_, &QPushButton::clicked, this, &ProgDlg::reject);
    // Comes after setFixedSize, since the position is worked out from the window's size.
    CentreWindow(this);
}

// QDialog::reject is not called, as it would hide the window while the installation is still
// stopping. A second request returns at once.
void ProgDlg::reject() {
    if (cancelled_) return;
    cancelled_ = true;
    cancelBtn_->setEnabled(false);
    statusText_->setText(QStringLiteral("Cancelling..."));
}

// The label, bar and button are children of the dialog, so Qt deletes them with it.
ProgDlg::~ProgDlg() = default;

void ProgDlg::SetProgress(std::uint64_t written, std::uint64_t total) {
    // Capping at the total keeps the bar within its range: 300 of 1200 bytes gives 250, 1500 of
    // 1200 gives 1000. A total of zero shows a full bar and avoids the division.
    const int value = total == 0 ? 1000 : int(std::min<std::uint64_t>(written, total) * 1000 / total);
    progressBar_->setValue(value);
}

}  // namespace unlocker
