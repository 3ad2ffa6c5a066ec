/*
 * Opens one xcb connection, interns the fixed atom table in a single round trip, and answers
 * property, atom-name and window-tree queries over it. Interned atoms and atom names are cached in
 * maps for the connection's life. Open must succeed before any other member is used, because Root
 * and Get read the screen and atom table it fills. Open and TopLevelWindows send the requests for
 * a whole batch before reading any reply, so a batch costs one round trip rather than one per
 * item. ReadProperty and Check log server errors through LogError; the other queries fall back to
 * XCB_ATOM_NONE, an empty name or the window given.
 */
#include "platform/host/x11_connection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/debug.h"
#include "platform/services.h"
#include "platform/text.h"

namespace {

// Ordered exactly as the Atom enum: Open fills m_atoms in this order and Get indexes it by the
// enum's value, so a name inserted here without its matching enumerator shifts every atom after
// it.
const char* const g_atomNames[] = {
    "WM_NAME",
    "WM_CLASS",
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_TRANSIENT_FOR",
    "WM_STATE",
    "_NET_WM_NAME",
    "_NET_WM_PID",
    "_NET_ACTIVE_WINDOW",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_MOTIF_WM_HINTS",
    "UTF8_STRING",
    "_TAVO_PEER",
    "_TAVO_POST",
    "_TAVO_SEND",
    "_TAVO_NOTIFY",
    "_TAVO_COPYDATA",
    "_TAVO_REPLY",
    "_TAVO_MESSAGE_NAMES",
};
// Catches a table and an enum of different lengths at compile time; it cannot catch two entries
// that are swapped.
static_assert(sizeof(g_atomNames) / sizeof(g_atomNames[0]) == static_cast<size_t>(Atom::Count));

// How deep frames of a window manager are looked through for client windows.
constexpr int FRAME_DEPTH = 3;

} // namespace

X11Connection::~X11Connection()
{
    if (m_pConn) xcb_disconnect(m_pConn);
}

std::unique_ptr<X11Connection> X11Connection::Open(std::string* pError)
{
    int nScreen = 0;
    xcb_connection_t* pConn = xcb_connect(nullptr, &nScreen);
    if (xcb_connection_has_error(pConn)) {
        // xcb_connect returns a connection object even when it fails, and that object is freed
        // only by xcb_disconnect.
        xcb_disconnect(pConn);
        if (pError) {
            // DISPLAY is read here only to word the message; xcb_connect was given nullptr, so it
            // chose the display from that same variable.
            const char* pszDisplay = std::getenv("DISPLAY");
            *pError = std::string("cannot connect to the X display ") + (pszDisplay ? pszDisplay : "(DISPLAY unset)");
        }
        return nullptr;
    }
    auto pResult = std::unique_ptr<X11Connection>(new X11Connection);
    pResult->m_pConn = pConn;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(pConn));
    // Steps to the screen the display name asked for: for example, a display of :0.1 gives nScreen
    // 1 and one step past the first root.
    for (int i = 0; i < nScreen && it.rem; ++i) xcb_screen_next(&it);
    pResult->m_pScreen = it.data;

    // Ask for every atom first and collect the answers after: one round trip.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (const char* pszName : g_atomNames)
        cookies.push_back(xcb_intern_atom(pConn, 0, static_cast<uint16_t>(std::strlen(pszName)), pszName));
    for (auto cookie : cookies) {
        // A failed intern leaves XCB_ATOM_NONE in its slot, so every later atom keeps its enum
        // index.
        XReply<xcb_intern_atom_reply_t> pReply(xcb_intern_atom_reply(pConn, cookie, nullptr));
        pResult->m_atoms.push_back(pReply ? pReply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE));
    }
    return pResult;
}

// Names outside the fixed table are interned on demand with a blocking round trip. Only successful
// answers are cached, so a name that failed is asked for again on the next call.
xcb_atom_t X11Connection::Intern(const std::string& strName)
{
    auto it = m_interned.find(strName);
    if (it != m_interned.end()) return it->second;
    XReply<xcb_intern_atom_reply_t> pReply(xcb_intern_atom_reply(
        m_pConn, xcb_intern_atom(m_pConn, 0, static_cast<uint16_t>(strName.size()), strName.data()), nullptr));
    xcb_atom_t atom = pReply ? pReply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    if (atom != XCB_ATOM_NONE) m_interned[strName] = atom;
    return atom;
}

// Loops over slices until nothing is left after the last byte taken or the cap is hit. Example:
// with nMaxBytes 100000 the first request asks for 65536 bytes (16384 units). If more follows, the
// second request starts at unit 16384 and asks for min(65536, 34464) bytes, that is 8616 units.
bool X11Connection::ReadProperty(xcb_window_t window, xcb_atom_t property, std::string* pValue, size_t nMaxBytes,
                                 xcb_atom_t* pType, bool* pTruncated)
{
    // The value is reset first, so it never carries bytes over from an earlier call.
    pValue->clear();
    if (pTruncated) *pTruncated = false;
    uint32_t nOffset = 0;
    for (;;) {
        // Read in slices so that a large value never needs one huge reply;
        // offsets and lengths count 4-byte units.
        constexpr uint32_t SLICE = 64 * 1024;
        // The subtraction cannot wrap, because the loop is left as soon as the value reaches the
        // cap. With nMaxBytes 0 only the type is fetched, and a non-empty property returns true
        // with *pTruncated set.
        size_t nWanted = std::min<size_t>(SLICE, nMaxBytes - pValue->size());
        // The request is rounded up to whole units, so a reply can hold up to three bytes more
        // than wanted; nTake trims them.
        auto nUnits = static_cast<uint32_t>((nWanted + 3) / 4);
        xcb_generic_error_t* pError = nullptr;
        XReply<xcb_get_property_reply_t> pReply(xcb_get_property_reply(
            m_pConn, xcb_get_property(m_pConn, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, nOffset, nUnits),
            &pError));
        if (pError) {
            LogError(pError, "get property");
            free(pError);
            return false;
        }
        // A type of XCB_ATOM_NONE is how the server reports that the window has no such property.
        if (!pReply || pReply->type == XCB_ATOM_NONE) return false;
        if (pType) *pType = pReply->type;
        int nUnit = pReply->format / 8;
        // The value length is in bytes (items times format/8); it is clamped at 0 before the
        // conversion to size_t.
        auto nLength = static_cast<size_t>(std::max(0, xcb_get_property_value_length(pReply.get())));
        size_t nTake = std::min(nLength, nMaxBytes - pValue->size());
        pValue->append(static_cast<const char*>(xcb_get_property_value(pReply.get())), nTake);
        // More data remains either on the server (bytes_after) or in this reply beyond the cap.
        bool bMore = pReply->bytes_after != 0 || nTake < nLength;
        if (!bMore) break;
        // Stops with the truncated flag at the cap, or when the slice did not end on a 4-byte
        // unit, because then the next offset could not be expressed exactly.
        if (pValue->size() >= nMaxBytes || nUnit == 0 || nLength % 4 != 0) {
            if (pTruncated) *pTruncated = true;
            break;
        }
        // Offsets count 4-byte units, so a full 65536-byte slice moves the offset by 16384.
        nOffset += static_cast<uint32_t>(nLength / 4);
    }
    return true;
}

// Cached per atom. A lookup that fails is not cached and returns an empty string.
std::string X11Connection::AtomName(xcb_atom_t atom)
{
    auto it = m_names.find(atom);
    if (it != m_names.end()) return it->second;
    XReply<xcb_get_atom_name_reply_t> pReply(
        xcb_get_atom_name_reply(m_pConn, xcb_get_atom_name(m_pConn, atom), nullptr));
    if (!pReply) return std::string();
    std::string strName(xcb_get_atom_name_name(pReply.get()),
                        static_cast<size_t>(xcb_get_atom_name_name_length(pReply.get())));
    m_names[atom] = strName;
    return strName;
}

void X11Connection::SetText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::string& strValue)
{
    // Replaces the whole property as 8-bit items, so the count passed is the byte length. The
    // request is unchecked, so a refusal arrives later as an error event, not here.
    xcb_change_property(m_pConn, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        static_cast<uint32_t>(strValue.size()), strValue.data());
}

// Breadth-first over at most FRAME_DEPTH levels. A window with WM_CLASS or WM_NAME counts as a
// client and is kept; a window with neither is taken for a frame, and its children form the next
// level. A client under two nested frames is found at depth 2, and one nested deeper is not
// returned. Clients found at one depth come before those found deeper.
std::vector<xcb_window_t> X11Connection::TopLevelWindows()
{
    std::vector<xcb_window_t> result;
    std::vector<xcb_window_t> level;
    XReply<xcb_query_tree_reply_t> pTree(xcb_query_tree_reply(m_pConn, xcb_query_tree(m_pConn, Root()), nullptr));
    if (!pTree) return result;
    xcb_window_t* pChildren = xcb_query_tree_children(pTree.get());
    // Children come bottom first; the top of the stack is searched first.
    for (int i = xcb_query_tree_children_length(pTree.get()) - 1; i >= 0; --i) level.push_back(pChildren[i]);

    for (int nDepth = 0; nDepth < FRAME_DEPTH && !level.empty(); ++nDepth) {
        std::vector<xcb_get_property_cookie_t> classCookies, nameCookies;
        for (xcb_window_t w : level) {
            // A length of 0 fetches only the type, which is enough to tell whether the property
            // exists.
            classCookies.push_back(xcb_get_property(m_pConn, 0, w, Get(Atom::WmClass), XCB_ATOM_ANY, 0, 0));
            nameCookies.push_back(xcb_get_property(m_pConn, 0, w, Get(Atom::WmName), XCB_ATOM_ANY, 0, 0));
        }
        std::vector<xcb_window_t> frames;
        for (size_t i = 0; i < level.size(); ++i) {
            XReply<xcb_get_property_reply_t> pClass(xcb_get_property_reply(m_pConn, classCookies[i], nullptr));
            XReply<xcb_get_property_reply_t> pName(xcb_get_property_reply(m_pConn, nameCookies[i], nullptr));
            // A missing reply counts as an absent property, so a window that vanished meanwhile is
            // treated as a frame.
            bool bNamed = (pClass && pClass->type != XCB_ATOM_NONE) || (pName && pName->type != XCB_ATOM_NONE);
            (bNamed ? result : frames).push_back(level[i]);
        }
        std::vector<xcb_query_tree_cookie_t> treeCookies;
        for (xcb_window_t w : frames) treeCookies.push_back(xcb_query_tree(m_pConn, w));
        level.clear();
        for (auto cookie : treeCookies) {
            XReply<xcb_query_tree_reply_t> pSub(xcb_query_tree_reply(m_pConn, cookie, nullptr));
            // A window destroyed since its level was read gives no tree reply and is skipped.
            if (!pSub) continue;
            xcb_window_t* pSubChildren = xcb_query_tree_children(pSub.get());
            for (int i = xcb_query_tree_children_length(pSub.get()) - 1; i >= 0; --i) level.push_back(pSubChildren[i]);
        }
    }
    return result;
}

// Climbs from parent to parent until the parent is the root, for at most 16 steps. If a tree query
// fails, for example for a destroyed window, the window given comes back unchanged.
xcb_window_t X11Connection::FrameOf(xcb_window_t window)
{
    xcb_window_t current = window;
    for (int i = 0; i < 16; ++i) {
        XReply<xcb_query_tree_reply_t> pTree(xcb_query_tree_reply(m_pConn, xcb_query_tree(m_pConn, current), nullptr));
        if (!pTree) return window;
        // A parent of none means the window is itself the root.
        if (pTree->parent == pTree->root || pTree->parent == XCB_WINDOW_NONE) return current;
        current = pTree->parent;
    }
    return current;
}

bool X11Connection::Check(xcb_void_cookie_t cookie, const char* pszWhat)
{
    // Blocks until the server has handled the checked request. Any error returned belongs to the
    // caller and is freed here.
    xcb_generic_error_t* pError = xcb_request_check(m_pConn, cookie);
    if (!pError) return true;
    LogError(pError, pszWhat);
    free(pError);
    return false;
}

void X11Connection::LogError(const xcb_generic_error_t* pError, const char* pszWhat)
{
    // A peer that vanished between lookup and use is normal; the debug channel
    // keeps a note for whoever watches it.
    IDebugChannel* pDebug = Platform().pDebug;
    // Does nothing when there is no debug channel, so callers need not test for one.
    if (!pDebug || !pError) return;
    std::string strText = std::string("X11: ") + pszWhat + " failed: error " + std::to_string(pError->error_code) +
                          " resource " + std::to_string(pError->resource_id) + " request " +
                          std::to_string(pError->major_code) + "\r\n";
    pDebug->Write(Utf8ToWide(strText));
}
