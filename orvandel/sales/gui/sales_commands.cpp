#include "sales/gui/sales_commands.h"

#include "sales/gui/sales_window.h"
#include "shell/desk.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

namespace orvandel {

SalesCommands::SalesCommands(Desk& desk, Catalogue& catalogue, QMainWindow* window)
    : QObject(window), desk_(desk), catalogue_(catalogue), window_(window) {
    // An open window moves with the data folder at once, not only when next brought up.
    desk_.dataFolderListeners.push_back([self = QPointer<SalesCommands>(this)] {
        if (self && self->salesWindow_ && self->salesWindow_->isVisible())
            self->salesWindow_->SyncWithDesk();
    });
}

void SalesCommands::SalesClick() {
    if (!salesWindow_) salesWindow_ = new TSalesWindow(desk_, catalogue_, window_);
    salesWindow_->ShowBeside(*window_, window_->menuBar()->height());
}

}  // namespace orvandel
