#pragma once

// A fixture for jobs over a folder of saved e-mails: the folder, a data folder for the
// log, the desk's settings and a recorder for what the job shows.
#include "support/order_fixture.h"
#include "shell/desk_settings.h"
#include "support/temp_home.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace support {

// The file helpers every job test reads and writes its fixtures with.
using support::ReadFileBytes;
using support::WriteFileBytes;

class MailFolderTest : public support::IsolatedTest {
protected:
    void SetUp() override {
        dir_ = env_.Home() / "mail";
        std::filesystem::create_directories(dir_);
        settings_.Data = (env_.Home() / "data").string() + "/";
        std::filesystem::create_directories(settings_.Data);
    }
    // Saves an e-mail into the folder; its full path.
    std::string Put(const std::string& name, std::string_view bytes) {
        WriteFileBytes(dir_ / name, bytes);
        return (dir_ / name).string();
    }

    std::filesystem::path dir_;
    orvandel::DeskSettings settings_;
    RecordingEmailUi ui_;
};

}  // namespace support
