#pragma once

// The desk's commands with mail, as the rest of the desk sees them: the import of orders
// from mailboxes and the commands with the mail servers. They are built into a module of
// their own (orvandel-mail.so), with the libraries only they need (GMime, libcurl, OpenSSL,
// libsecret), and loaded when one of them is first used; this header is all the two sides
// share, and it names none of those libraries.

#include "email/gui/desk_module.h"
#include "platform/result.h"

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace orvandel {

struct Desk;

class MailFeature {
public:
    // File > Import Email Orders... The folder order files were written to (UTF-8), for the
    // decode command to open next; empty when none were.
    virtual std::string ImportOrdersClick() = 0;
    // File > Mail Account...
    virtual void MailAccountClick() = 0;
    // File > Fetch Orders from Server...
    virtual void FetchOrdersClick() = 0;
    // Reads what sending needs of each gathered order (UTF-8 paths), before the reply job
    // rewrites them; `productName` gives the catalogue's name of a product code.
    virtual void BeforeReply(const std::vector<std::string>& gathered,
                             const std::function<std::string(const std::string& code)>& productName) = 0;
    // Offers to send the replies written since BeforeReply: the Send window.
    virtual void AfterReply() = 0;

protected:
    // The feature is a child of the window it was made for, and goes with it.
    virtual ~MailFeature() = default;
};

// What the module hands the desk: the header (kMailModuleInterface), then the factory.
inline constexpr int kMailModuleInterface = 2;
inline constexpr const char* kMailModuleFile = "orvandel-mail.so";
inline constexpr const char* kMailModuleEntry = "orvandel_mail_module";
struct MailModuleEntry {
    ModuleHeader header;
    // The feature for the desk's commands, its windows children of `window`.
    MailFeature* (*make)(Desk& desk, QWidget* window);
};

// Loads the module and makes the feature. Failure: the module missing, not loading (the
// loader's reason), or of another build.
platform::Result<MailFeature*> LoadMailFeature(Desk& desk, QWidget* window);

}  // namespace orvandel

// The module's one entry: its MailModuleEntry.
extern "C" const orvandel::ModuleHeader* orvandel_mail_module();
