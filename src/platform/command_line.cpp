/*
 * Copies the arguments after argv[0] into strings of their own, bytes unchanged.
 */
#include "platform/command_line.h"

namespace parlowen {

std::vector<std::string> program_arguments(int argc, char **argv) {
    if (argc <= 1 || !argv)
        return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

} // namespace parlowen
