#include "catalogue/gui/catalogue_commands.h"

#include "catalogue/gui/prod_window.h"

#include <QMainWindow>
#include <QMenuBar>

namespace orvandel {

CatalogueCommands::CatalogueCommands(Catalogue& catalogue, QMainWindow* window)
    : QObject(window), window_(window), prodWindow_(new TProdWindow(catalogue, window)) {}

void CatalogueCommands::ProductsClick() {
    // Beside the main window, whose menu stays in reach.
    if (!prodWindow_->isVisible()) prodWindow_->PlaceBeside(*window_, window_->menuBar()->height());
    prodWindow_->show();
    prodWindow_->raise();
    prodWindow_->activateWindow();
}

}  // namespace orvandel
