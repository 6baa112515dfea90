// The mail module's entry: the one symbol the desk looks up in orvandel-mail.so.
#include "email/gui/mail_commands.h"
#include "email/gui/mail_feature.h"
#include "platform/version.h"

namespace {

orvandel::MailFeature* MakeMailFeature(orvandel::Desk& desk, QWidget* window) {
    return new orvandel::MailCommands(desk, window);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const orvandel::ModuleHeader* orvandel_mail_module() {
    static const orvandel::MailModuleEntry entry{{orvandel::kMailModuleInterface, platform::KitVersion().data()},
                                                 MakeMailFeature};
    return &entry.header;
}
