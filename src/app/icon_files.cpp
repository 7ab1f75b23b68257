// parlowen-icons FOLDER: writes the icon files that the desktop's menus and file managers show
// into FOLDER/hicolor, from the same drawing as the window icon. Run by the build, not installed.

#include "app/icon.h"

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: parlowen-icons FOLDER\n");
        return 2;
    }
    if (const std::string error = parlowen::write_app_icon_files(argv[1]); !error.empty()) {
        std::fprintf(stderr, "parlowen-icons: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
