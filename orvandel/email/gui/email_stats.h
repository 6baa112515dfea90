#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvandel {

// The run results dialog: the three counters of an e-mail job. Created once at start-up
// and reused by every job.
class TEmailStats : public QDialog {
    Q_OBJECT
public:
    explicit TEmailStats(QWidget* parent = nullptr);

    // Fills the three fields and shows the dialog modally.
    void ShowCounters(const QString& examined, const QString& emailFiles, const QString& processed);

private:
    QFrame* Bevel1;
    QLabel* ExaminedLabel;
    QLabel* EmailLabel;
    QLabel* ProcessedLabel;
    QLineEdit* ExaminedTE;
    QLineEdit* EmailTE;
    QLineEdit* ProcessedTE;
    QPushButton* OKBtn;
};

}  // namespace orvandel
