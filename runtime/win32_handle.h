// Owners of Windows handles: each releases its handle once, and none can be copied.
#pragma once

#include <windows.h>

#include <utility>

namespace win32 {

// Ties a handle to the functor that gives it back, so the destructor, a reset or a move assignment
// releases what was held before. Moving empties the source, which leaves one owner for the handle.
// Null and INVALID_HANDLE_VALUE both count as empty, because CreateFile reports failure with the
// second while calls such as LoadLibrary report it with null.
template <typename H, typename Release>
class Owned {
public:
    Owned() = default;
    explicit Owned(H handle) : handle_(handle) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, H{})) {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) reset(std::exchange(other.handle_, H{}));
        return *this;
    }
    ~Owned() { reset(); }

    H get() const { return handle_; }
    explicit operator bool() const { return handle_ != H{} && handle_ != INVALID_HANDLE_VALUE; }
    void reset(H handle = H{}) {
        // An empty owner releases nothing, so a second reset() or the destruction of a moved-from
        // owner does no harm.
        if (*this) Release{}(handle_);
        handle_ = handle;
    }

private:
    H handle_{};
};

struct DeleteGdiObject {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
struct FreeModule {
    void operator()(HMODULE module) const { FreeLibrary(module); }
};
struct CloseFileHandle {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
struct CloseChangeNotification {
    void operator()(HANDLE handle) const { FindCloseChangeNotification(handle); }
};

using Font = Owned<HFONT, DeleteGdiObject>;
using Brush = Owned<HBRUSH, DeleteGdiObject>;
using Module = Owned<HMODULE, FreeModule>;
using File = Owned<HANDLE, CloseFileHandle>;
using ChangeNotification = Owned<HANDLE, CloseChangeNotification>;

}  // namespace win32
