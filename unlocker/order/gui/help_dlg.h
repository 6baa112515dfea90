#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace unlocker {

struct TProductInfo;

// Tells the customer how an order is placed. Run modally; "OK", Enter and closing end it
// with 0, Escape does not.
class HelpDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kOkId = 1;
    static constexpr int kInstruction1Id = 400, kInstruction2Id = 401, kVersionId = 500;

    HelpDlg(const TProductInfo& product, QWidget* owner);
    ~HelpDlg() override;

    // Shows the dialog application-modally; always 0.
    int Run();

    // The frame drawn around the instructions, in the dialog's coordinates.
    QRect InstructionsFrame() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* okBtn_ = nullptr;
    QLabel* instruction1_ = nullptr;
    QLabel* instruction2_ = nullptr;
    QLabel* version_ = nullptr;
};

}  // namespace unlocker
