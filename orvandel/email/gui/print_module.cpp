// The print module: the print dialog and its printer, and the one symbol the desk looks up
// in orvandel-print.so.
#include "email/gui/print_feature.h"
#include "email/gui/qt_line_printer.h"
#include "platform/version.h"

#include <QObject>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace orvandel {
namespace {

class PrintCommands : public QObject, public PrintFeature {
public:
    explicit PrintCommands(QWidget* window)
        : QObject(window), printer_(std::make_unique<QPrinter>()),
          dialog_(new QPrintDialog(printer_.get(), window)) {
        dialog_->setObjectName(QStringLiteral("PrintDialog1"));
    }
    // The dialog goes before the printer it refers to.
    ~PrintCommands() override { delete dialog_; }

    QDialog* Dialog() override { return dialog_; }
    std::unique_ptr<LinePrinter> Printer() override { return std::make_unique<QtLinePrinter>(*printer_); }

private:
    std::unique_ptr<QPrinter> printer_;
    QPrintDialog* dialog_;
};

PrintFeature* MakePrintFeature(QWidget* window) {
    return new PrintCommands(window);
}

}  // namespace
}  // namespace orvandel

extern "C" __attribute__((visibility("default"))) const orvandel::ModuleHeader* orvandel_print_module() {
    static const orvandel::PrintModuleEntry entry{{orvandel::kPrintModuleInterface, platform::KitVersion().data()},
                                                  orvandel::MakePrintFeature};
    return &entry.header;
}
