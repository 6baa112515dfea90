/*
 * Gives each packer test a fresh product folder and a blank, then drives the packer through RunCli
 * inside the test's own process, with string streams taking its output. A test first changes
 * fields_ or the files on disk; Pack then writes fields_ out as product.ini and packs. What Set
 * changes reaches the packer only through WriteProduct.
 */
#pragma once

#include "cli.h"
#include "gui/logo_picture.h"

#include "support/payload_builder.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace packagertest {

namespace fs = std::filesystem;
using support::WriteFileBytes;

// A product folder: product.ini, description, logo, items; and a blank unlocker.
class PackagerTest : public support::IsolatedTest {
public:
    void SetUp() override {
        dir_ = env_.Root() / "product";
        fs::create_directories(dir_ / "files" / "docs");
        WriteFileBytes(dir_ / "description.txt", "Tide Table\nLine two\n");
        WriteFileBytes(dir_ / "logo.bmp", support::MakeBitmap({.width = 20, .height = 10}));
        WriteFileBytes(dir_ / "files" / "tides", "#!/bin/sh\necho tides\n");
        WriteFileBytes(dir_ / "files" / "docs" / "readme.txt", "read me");
        WriteFileBytes(dir_ / "files" / "about.txt", "about");
        Stamp(dir_ / "files" / "tides", 2021, 3, 4, 5, 6, 8);
        blank_ = env_.Root() / "unlocker-blank";
        // The 21 counts the closing NUL, which a plain C string would drop. The literal is split
        // after \x7f because E is a hex digit and would join the escape.
        WriteFileBytes(blank_, std::string("\x7f" "ELF blank image \x01\x02\x03\x00", 21));
        out_ = env_.Root() / "out" ;
        fields_ = {
            "publisher_name = Tessaline Software",
            "voice_phone = +1 555 0142",
            "fax_phone = +1 555 0143",
            "email_address = orders@tessaline.example",
            "product_code = TIDE-10",
            "product_name = Tide Table",
            "price = 19.95",
            "cards = visa, amex",
            "order_methods = phone email",
            "run_option = 3",
            "folder_name = TIDES",
            "description = description.txt",
            "logo = logo.bmp",
            "items = files",
            "main_item = tides",
        };
    }
    static void Stamp(const fs::path& p, int y, int mo, int d, int h, int mi, int s) {
        std::tm t {};
        t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi,
        t.tm_sec = s, t.tm_isdst = -1;
        const std::time_t when = std::mktime(&t);
        // The file clock may count from another epoch than time_t, so the time is carried over as
        // a distance from now.
        fs::last_write_time(p, fs::file_time_type::clock::now() +
                                   std::chrono::seconds(when - std::time(nullptr)));
    }
    void WriteProduct() {
        std::string text = "# test product\n";
        for (const auto& f : fields_) text += f + "\n";
        WriteFileBytes(dir_ / "product.ini", text);
    }
    // Matching the key with its " =" keeps a short key from hitting a longer one that begins with
    // it. A key not yet there is appended.
    void Set(const std::string& key, const std::string& value) {
        for (auto& f : fields_)
            if (f.rfind(key + " =", 0) == 0) { f = key + " = " + value; return; }
        fields_.push_back(key + " = " + value);
    }
    int Run(std::vector<std::string> args) {
        // Both streams are emptied first, so a test sees the text of its last run alone.
        out.str(""), err.str("");
        return packager::RunCli(args, out, err, packager::ReadLogoPicture);
    }
    int Pack() {
        WriteProduct();
        return Run({"pack", blank_.string(), (dir_ / "product.ini").string(), out_.string()});
    }

    // Public, since test cases hand lambdas a PackagerTest&, and a derived test body may not reach
    // protected members through it.
    fs::path dir_, blank_, out_;
    std::vector<std::string> fields_;
    std::ostringstream out, err;
};


}  // namespace packagertest
