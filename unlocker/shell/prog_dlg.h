#pragma once

#include <QDialog>

class QLabel;

namespace unlocker {

struct TProductInfo;

// The "Status" window shown while the product installs: "Unlocking %s..." with the
// product's name, centred on the screen. The installer shows it and closes it when done.
class ProgDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kStatusTextId = 1000;

    ProgDlg(const TProductInfo& product, QWidget* owner);
    ~ProgDlg() override;

private:
    QLabel* statusText_ = nullptr;
};

}  // namespace unlocker
