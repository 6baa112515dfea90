#pragma once

#include <QObject>

class QMainWindow;

namespace orvandel {

struct Catalogue;
struct Desk;
class TSalesWindow;

// The desk's sales feature: the "Sales..." command and the sales window, made on first use
// and kept, a child of `window`, the main window the command is started from.
class SalesCommands : public QObject {
    Q_OBJECT
public:
    SalesCommands(Desk& desk, Catalogue& catalogue, QMainWindow* window);

    // Null until the command has been used.
    TSalesWindow* SalesWindow() const { return salesWindow_; }

public slots:
    // The window is shown beside the main window without blocking; when it is open already
    // it only comes to the front.
    void SalesClick();

private:
    Desk& desk_;
    Catalogue& catalogue_;
    QMainWindow* window_;
    TSalesWindow* salesWindow_ = nullptr;
};

}  // namespace orvandel
