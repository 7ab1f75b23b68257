#pragma once
// Owning COM objects in the Windows files of platform/: each is held by a ComPtr and released once,
// when its owner goes. Any thread.

#include <unknwn.h>

#include <memory>

namespace parlowen {

struct ComReleaser {
    void operator()(IUnknown *object) const { object->Release(); }
};
template <class T> using ComPtr = std::unique_ptr<T, ComReleaser>;

} // namespace parlowen
