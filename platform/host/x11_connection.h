// One xcb connection with the atoms of the peer protocol and the property and
// tree queries the windows family needs. X errors are logged, never fatal.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum class Atom {
    WmName,
    WmClass,
    WmProtocols,
    WmDeleteWindow,
    WmTransientFor,
    WmState,
    NetWmName,
    NetWmPid,
    NetActiveWindow,
    NetWmWindowType,
    NetWmWindowTypeDialog,
    MotifWmHints,
    Utf8String,
    TavoPeer,
    TavoPost,
    TavoSend,
    TavoNotify,
    TavoCopyData,
    TavoReply,
    TavoMessageNames,
    Count
};

struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};
template <typename T> using XReply = std::unique_ptr<T, FreeDeleter>;
using XEvent = std::unique_ptr<xcb_generic_event_t, FreeDeleter>;

class X11Connection {
public:
    ~X11Connection();
    // Null with the reason in *pError when the display does not answer.
    static std::unique_ptr<X11Connection> Open(std::string* pError);

    xcb_connection_t* Conn() const { return m_pConn; }
    xcb_screen_t* Screen() const { return m_pScreen; }
    xcb_window_t Root() const { return m_pScreen->root; }
    xcb_atom_t Get(Atom atom) const { return m_atoms[static_cast<int>(atom)]; }
    xcb_atom_t Intern(const std::string& strName);
    bool Broken() const { return xcb_connection_has_error(m_pConn) != 0; }

    // The property's value, at most nMaxBytes of it (*pTruncated tells when
    // more was there); false when missing. Another program sets the size, so
    // every caller names the most it will hold.
    bool ReadProperty(xcb_window_t window, xcb_atom_t property, std::string* pValue, size_t nMaxBytes,
                      xcb_atom_t* pType = nullptr, bool* pTruncated = nullptr);
    // The atom's name ("" when the server knows none), remembered: names of
    // atoms never change while the server runs.
    std::string AtomName(xcb_atom_t atom);
    void SetText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::string& strValue);
    // Top-level windows from the top of the stack down; under a window manager
    // the frames are looked through to the client windows they hold.
    std::vector<xcb_window_t> TopLevelWindows();
    // The root's child that holds the window (its frame under a manager).
    xcb_window_t FrameOf(xcb_window_t window);
    // Checked request: false (the error logged) when the server refused it.
    bool Check(xcb_void_cookie_t cookie, const char* pszWhat);
    void LogError(const xcb_generic_error_t* pError, const char* pszWhat);

private:
    xcb_connection_t* m_pConn = nullptr;
    xcb_screen_t* m_pScreen = nullptr;
    std::vector<xcb_atom_t> m_atoms;
    std::map<std::string, xcb_atom_t> m_interned;
    std::map<xcb_atom_t, std::string> m_names;
};
