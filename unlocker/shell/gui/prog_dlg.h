#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;

namespace unlocker {

struct TProductInfo;

// The "Status" window shown while the product installs: "Unlocking %s..." with the
// product's name, centred on the screen, a bar of the bytes written so far and Cancel. The
// installer shows it and closes it when done.
class ProgDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kStatusTextId = 1000;

    ProgDlg(const TProductInfo& product, QWidget* owner);
    ~ProgDlg() override;

    // `written` of `total` bytes are on disk.
    void SetProgress(std::uint64_t written, std::uint64_t total);
    // The customer pressed Cancel (or Escape): the installation stops and undoes itself.
    bool CancelPressed() const { return cancelled_; }

protected:
    // The window goes when the installation is done; Escape is its Cancel.
    void reject() override;

private:
    bool cancelled_ = false;
    QPushButton* cancelBtn_ = nullptr;
    QLabel* statusText_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
};

}  // namespace unlocker
