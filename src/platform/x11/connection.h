#pragma once

#include "platform/result.h"

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace kestrum::platform::x11 {

// A reply or event from XCB, freed with free().
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

enum class Atom {
    NetSupportingWmCheck, NetClientList, NetClientListStacking, NetWmName, NetWmPid,
    NetWmState, NetWmStateHidden, NetWmWindowType,
    TypeDesktop, TypeDock, TypeToolbar, TypeMenu, TypeUtility, TypeSplash, TypeDialog,
    TypeDropdownMenu, TypePopupMenu, TypeTooltip, TypeNotification, TypeCombo, TypeDnd, TypeNormal,
    Utf8String, WmState, Count
};

// One XCB connection to the X server on $DISPLAY with what the platform needs
// interned and queried once. XCB is thread-safe, so a Connection is shared by
// every thread.
class Connection {
public:
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects, interns the atoms, checks the extensions, and redirects the
    // top-level windows (automatic compositing) so that a covered window's
    // pixels stay available.
    static Result<std::shared_ptr<Connection>> open();

    xcb_connection_t* get() const { return connection_; }
    const xcb_screen_t& screen() const { return *screen_; }
    xcb_window_t root() const { return screen_->root; }
    xcb_atom_t atom(Atom a) const { return atoms_[static_cast<size_t>(a)]; }
    bool broken() const { return xcb_connection_has_error(connection_) != 0; }

    bool hasShm() const { return shm_; }
    bool hasComposite() const { return composite_; }
    bool hasXFixes() const { return xfixes_; }
    bool hasRandrMonitors() const { return randrMonitors_; }
    // Pixmaps in shared memory, and RENDER formats to convert into them.
    bool hasShmPixmaps() const { return shmPixmaps_; }
    bool hasRender() const { return argbFormat_ != 0; }
    // RENDER picture formats: a8r8g8b8 (depth 32), x8r8g8b8 (depth 24), none for other depths.
    uint32_t renderFormat(uint8_t depth) const { return depth == 32 ? argbFormat_ : depth == 24 ? xrgbFormat_ : 0; }

    // Whether root-visual pixels are 32-bit little-endian BGRX, the only layout
    // the capture code reads directly.
    bool bgrxPixels() const { return bgrx_; }

    // The error when the connection has broken.
    Error brokenError() const;

private:
    Connection() = default;

    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    std::array<xcb_atom_t, static_cast<size_t>(Atom::Count)> atoms_{};
    bool shm_ = false;
    bool composite_ = false;
    bool xfixes_ = false;
    bool randrMonitors_ = false;
    bool shmPixmaps_ = false;
    uint32_t argbFormat_ = 0;
    uint32_t xrgbFormat_ = 0;
    bool bgrx_ = false;
};

// Opens the connection on first use and again after it broke.
class ConnectionHolder {
public:
    Result<std::shared_ptr<Connection>> get();

private:
    std::mutex mutex_;
    std::shared_ptr<Connection> connection_;
};

}  // namespace kestrum::platform::x11
