// The shell's common file-open dialog (IFileOpenDialog), shown modally over the program's window.
// Its own message loop runs while it is open, so the window's frame loop waits until it closes; the
// window's paint messages, which that loop still dispatches, show its last frame again.

#include "platform/file_dialog.h"
#include "platform/file_dialog_owner.h"

#include "windows/com_ptr.h"
#include "windows/text.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <shobjidl.h>
#include <windows.h>

#include <algorithm>
#include <memory>

namespace parlowen {

namespace {

struct TaskMemFree {
    void operator()(wchar_t *text) const { ::CoTaskMemFree(text); }
};
using TaskText = std::unique_ptr<wchar_t, TaskMemFree>;

// COM in this thread's single-threaded apartment, which the shell's dialogs need; started once
// per thread and kept for the thread's life. A thread already in the multithreaded apartment
// keeps it (the dialog still works there).
bool ensure_com() {
    thread_local const bool ready = [] {
        const HRESULT hr = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
    }();
    return ready;
}

// "*.mp3;*.m4a;...": the dialog matches without regard to case, so a pattern that differs from an
// earlier one only in ASCII case is left out.
std::wstring filter_spec(const std::vector<std::string> &patterns) {
    std::vector<std::string> seen;
    std::wstring spec;
    for (const std::string &p : patterns) {
        std::string lower = p;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (std::find(seen.begin(), seen.end(), lower) != seen.end())
            continue;
        seen.push_back(lower);
        if (!spec.empty())
            spec += L';';
        spec += wide_from_utf8(p);
    }
    return spec;
}

// The program's window, which owns the dialog; else this thread's active window, the one the
// user acted in.
HWND owner_window() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_Window *window = file_dialog_owner().window;
        window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WINDOWS)
        return info.info.win.window;
    return ::GetActiveWindow();
}

} // namespace

std::vector<std::filesystem::path> choose_files_dialog(const std::string &title,
                                                       const std::string &filter_name,
                                                       const std::vector<std::string> &patterns) {
    std::vector<std::filesystem::path> chosen;
    if (!ensure_com())
        return chosen;
    IFileOpenDialog *raw_dialog = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&raw_dialog))))
        return chosen;
    ComPtr<IFileOpenDialog> dialog(raw_dialog);

    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options)))
        options = 0;
    // FOS_DONTADDTORECENT: the shell would otherwise record each chosen file in the user's recent
    // items, and the program writes nothing but the transcripts the user saves.
    dialog->SetOptions(options | FOS_ALLOWMULTISELECT | FOS_FORCEFILESYSTEM | FOS_FILEMUSTEXIST |
                       FOS_PATHMUSTEXIST | FOS_DONTADDTORECENT);
    const std::wstring wide_title = wide_from_utf8(title);
    dialog->SetTitle(wide_title.c_str());
    const std::wstring name = wide_from_utf8(filter_name);
    const std::wstring spec = filter_spec(patterns);
    const COMDLG_FILTERSPEC filter{name.c_str(), spec.c_str()};
    dialog->SetFileTypes(1, &filter);

    const OwnerRedraw redraw;
    if (FAILED(dialog->Show(owner_window())))
        return chosen; // closed without a choice, or the dialog could not be shown

    IShellItemArray *raw_items = nullptr;
    if (FAILED(dialog->GetResults(&raw_items)))
        return chosen;
    ComPtr<IShellItemArray> items(raw_items);
    DWORD count = 0;
    if (FAILED(items->GetCount(&count)))
        return chosen;
    for (DWORD i = 0; i < count; ++i) {
        IShellItem *raw_item = nullptr;
        if (FAILED(items->GetItemAt(i, &raw_item)))
            continue;
        ComPtr<IShellItem> item(raw_item);
        wchar_t *raw_path = nullptr;
        if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &raw_path)) || !raw_path)
            continue;
        TaskText path(raw_path);
        chosen.emplace_back(std::wstring(path.get()));
    }
    return chosen;
}

} // namespace parlowen
