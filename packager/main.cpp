// unlocker-pack: the publisher's packaging step.
#include "cli.h"
#include "gui/logo_picture.h"

#include <iostream>

// Passes the arguments without the program name to RunCli and returns its exit status.
int main(int argc, char** argv) {
    return packager::RunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                            packager::ReadLogoPicture);
}
