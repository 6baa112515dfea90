#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;

namespace unlocker {

struct TProductInfo;

// The "Status" window shown while the product installs: "Unlocking %s..." with the
// product's name, centred on the screen, and a bar of the bytes written so far. The
// installer shows it and closes it when done.
class ProgDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kStatusTextId = 1000;

    ProgDlg(const TProductInfo& product, QWidget* owner);
    ~ProgDlg() override;

    // `written` of `total` bytes are on disk.
    void SetProgress(std::uint64_t written, std::uint64_t total);

protected:
    // The window goes when the installation is done; the customer does not close it.
    void reject() override {}

private:
    QLabel* statusText_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
};

}  // namespace unlocker
