#include "sales/gui/sales_commands.h"

#include "sales/gui/sales_window.h"

#include <QMainWindow>
#include <QMenuBar>

namespace orvandel {

SalesCommands::SalesCommands(Desk& desk, Catalogue& catalogue, QMainWindow* window)
    : QObject(window), desk_(desk), catalogue_(catalogue), window_(window) {}

void SalesCommands::SalesClick() {
    if (!salesWindow_) salesWindow_ = new TSalesWindow(desk_, catalogue_, window_);
    salesWindow_->ShowBeside(*window_, window_->menuBar()->height());
}

}  // namespace orvandel
