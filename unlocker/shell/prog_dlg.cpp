/*
 * Builds the small status window that names the product being unlocked. Its layout is given in
 * dialog units, which are converted to pixels with the base of the font the dialog uses.
 */
#include "shell/prog_dlg.h"

#include "shell/product_info.h"
#include "shell/window_helpers.h"

#include "platform/dialog_units.h"
#include "platform/fonts.h"
#include "platform/qt_text.h"

#include <QLabel>

namespace unlocker {

ProgDlg::ProgDlg(const TProductInfo& product, QWidget* owner) : QDialog(owner) {
    constexpr platform::DialogBase base = platform::kMsSansSerif8;
    setObjectName(QStringLiteral("ProgDlg"));
    setWindowTitle(QStringLiteral("Status"));
    setModal(false);
    setFont(platform::MapFont(QStringLiteral("MS Sans Serif"), 0));
    setFixedSize(platform::DialogX(226, base), platform::DialogY(72, base));
    // The dialog is the label's parent, so Qt deletes the label with it.
    statusText_ = new QLabel(this);
    statusText_->setObjectName(QStringLiteral("StatusText"));
    statusText_->setProperty("controlId", kStatusTextId);
    statusText_->setGeometry(platform::DialogRect(12, 27, 201, 12, base));
    statusText_->setText(QStringLiteral("Unlocking %1...").arg(platform::FromCp1252(product.productName)));
    // Comes last because centring reads the window's size, fixed above.
    CentreWindow(this);
}

ProgDlg::~ProgDlg() = default;

}  // namespace unlocker
