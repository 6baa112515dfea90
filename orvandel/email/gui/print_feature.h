#pragma once

// Printing the decoded orders, as the rest of the desk sees it. The print dialog and the
// printer are built into a module of their own (orvandel-print.so) with Qt's print support,
// which the desk loads when it first prints; this header is all the two sides share.

#include "email/gui/desk_module.h"
#include "platform/result.h"

#include <memory>

class QDialog;
class QWidget;

namespace orvandel {

class LinePrinter;

class PrintFeature {
public:
    // The print dialog (objectName "PrintDialog1"), made with the feature and kept, so the
    // printer chosen stays from one print to the next.
    virtual QDialog* Dialog() = 0;
    // A text device on the printer the dialog holds.
    virtual std::unique_ptr<LinePrinter> Printer() = 0;

protected:
    // The feature is a child of the window it was made for, and goes with it.
    virtual ~PrintFeature() = default;
};

inline constexpr int kPrintModuleInterface = 1;
inline constexpr const char* kPrintModuleFile = "orvandel-print.so";
inline constexpr const char* kPrintModuleEntry = "orvandel_print_module";
struct PrintModuleEntry {
    ModuleHeader header;
    // The feature, its dialog a child of `window`.
    PrintFeature* (*make)(QWidget* window);
};

// Loads the module and makes the feature. Failure: the module missing, not loading (the
// loader's reason), or of another build.
platform::Result<PrintFeature*> LoadPrintFeature(QWidget* window);

}  // namespace orvandel

// The module's one entry: its PrintModuleEntry.
extern "C" const orvandel::ModuleHeader* orvandel_print_module();
