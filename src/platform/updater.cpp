#include "platform/updater.h"

namespace parlowen {

std::variant<UpdateManager, std::string> update_manager() {
    return std::string("the program was not installed through the installer");
}

} // namespace parlowen
