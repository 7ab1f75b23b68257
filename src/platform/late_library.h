#pragma once
// A shared library loaded when it is first needed rather than with the program, so that its
// loading (and that of the libraries it needs) costs nothing before the window's first frame: GTK
// for the file dialog, libcurl for the network. Linux only; the platform layer alone uses it.

#include <dlfcn.h>

#include <type_traits>

namespace parlowen {

class LateLibrary {
  public:
    // Loads the library `name` (as the loader finds it), with every symbol resolved now. It stays
    // loaded for the rest of the run, since the functions bound from it may be kept anywhere.
    explicit LateLibrary(const char *name) : handle_(dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}

    // Sets `function` to the library's function `name`; a missing one leaves it null, and the
    // library counts as unusable.
    template <class Function> void bind(Function &function, const char *name) {
        function =
            handle_ ? reinterpret_cast<std::remove_reference_t<Function>>(dlsym(handle_, name)) : nullptr;
        complete_ = complete_ && function;
    }

    // The library was loaded and every function asked for was found.
    bool usable() const { return handle_ && complete_; }

  private:
    void *handle_;
    bool complete_ = true;
};

} // namespace parlowen
