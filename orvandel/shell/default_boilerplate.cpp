#include "shell/default_boilerplate.h"

#include "platform/atomic_file.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace orvandel {

const std::string_view kDefaultBoilerplate =
    "Thank you for your order.\r\n"
    "\r\n"
    "We have received it and will send you what you ordered shortly. Your order,\r\n"
    "as it reached us, is quoted below.\r\n"
    "\r\n"
    "If you have a question, simply reply to this message.\r\n";

platform::Status ChooseDefaultBoilerplate(DeskSettings& settings) {
    if (!settings.email.empty()) return {};
    const std::filesystem::path path = settings.Data + std::string(kDefaultBoilerplateName);
    std::error_code ec;
    // At the first start the data folder may not be there yet: its last level is made, as
    // the catalogue makes it.
    std::filesystem::create_directory(settings.Data, ec);
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        const platform::Status written =
            platform::WriteFileAtomically(path, kDefaultBoilerplate, 0644);
        if (!written)
            return platform::Error{"Cannot write the reply boilerplate", path,
                                   written.GetError().reason};
    }
    settings.email = path.string();
    return {};
}

}  // namespace orvandel
