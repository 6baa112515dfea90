#include "catalogue/gui/catalogue_commands.h"

#include "catalogue/catalogue.h"
#include "catalogue/gui/prod_window.h"

#include <QMainWindow>
#include <QMenuBar>

namespace orvandel {

CatalogueCommands::CatalogueCommands(Catalogue& catalogue, QMainWindow* window)
    : QObject(window), catalogue_(catalogue), window_(window) {}

void CatalogueCommands::ProductsClick() {
    // The catalogue may still be unread when the command comes right after start-up.
    catalogue_.OpenIfClosed();
    if (!prodWindow_) prodWindow_ = new TProdWindow(catalogue_, window_);
    // Beside the main window, whose menu stays in reach.
    if (!prodWindow_->isVisible()) prodWindow_->PlaceBeside(*window_, window_->menuBar()->height());
    prodWindow_->show();
    prodWindow_->raise();
    prodWindow_->activateWindow();
}

}  // namespace orvandel
