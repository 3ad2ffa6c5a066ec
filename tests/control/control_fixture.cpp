/*
 * Test fixture for ProgramController. SetUp swaps in a sleep hook, registers a recording LAUNCHER
 * window, points the LauncherSettings singleton at test paths, writes a zeroed 9-byte state
 * record, sets the pending flag and binds the controller to the window and a view-dispatch
 * recorder. TearDown destroys both singletons and resets the global flag. Effects and
 * LauncherMessages first pump messages, then flatten the recorded starts, window events, debug
 * texts and message boxes into strings through Describe. Popup texts and view dispatches are kept
 * in function-local statics, because the static window procedure and dispatch callback have no
 * fixture pointer.
 */
#include "tests/control/control_fixture.h"

#include <algorithm>
#include <cstdio>

#include "platform/registry.h"
#include "platform/text.h"

namespace {

// The field is zero-filled, then at most N-1 characters are copied, so it always ends in NUL. For
// example, with N=4, "abcdef" becomes "abc".
template <std::size_t N> void CopyField(WCHAR (&field)[N], const char16_t* pszText)
{
    std::fill(std::begin(field), std::end(field), u'\0');
    std::u16string_view text(pszText);
    std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
}

} // namespace

// Each byte becomes two uppercase hex digits. Iterating as unsigned char keeps a byte like 0xC7 as
// "C7" instead of a sign-extended value.
std::string Hex(const std::string& bytes)
{
    std::string strHex;
    char szByte[3];
    for (unsigned char ch : bytes) {
        std::snprintf(szByte, sizeof(szByte), "%02X", ch);
        strHex += szByte;
    }
    return strHex;
}

// Show and foreground events get short forms. Otherwise the string is the delivery name, the
// message and wParam as uint32, then either copy-data kind and hex or lParam as a signed int32, so
// -2 prints as -2.
std::string Describe(const WindowEvent& event)
{
    if (event.how == Delivery::Show) return "show " + std::to_string(event.wParam);
    if (event.how == Delivery::Foreground) return "foreground";
    std::string str = std::string(DeliveryName(event.how)) + " " + std::to_string(event.uMsg) + " " +
                      std::to_string(static_cast<std::uint32_t>(event.wParam)) + " ";
    if (event.bCopyData) return str + "kind " + std::to_string(event.dwData) + " data " + Hex(event.data);
    return str + std::to_string(static_cast<std::int32_t>(event.lParam));
}

std::vector<std::string> DescribeAll(const std::vector<WindowEvent>& events)
{
    std::vector<std::string> described;
    for (const WindowEvent& event : events) described.push_back(Describe(event));
    return described;
}

void ControlTest::SetUp()
{
    PlatformServices services = Platform();
    // Routing the process service through m_sleepHook lets tests react to each sleep.
    services.pProcesses = &m_sleepHook;
    InstallPlatform(services);
    // These static vectors outlive a single test, so they are cleared here.
    PopupTexts().clear();
    ViewDispatches().clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"LAUNCHER";
    ASSERT_NE(RegisterClassW(&wc), 0);
    m_hLauncher = CreateWindowExW(0, u"LAUNCHER", u"Launcher", 0, 0, 0, 800, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hLauncher, nullptr);

    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                              nullptr),
              0);
    RegCloseKey(hKey);

    m_pSettings = LauncherSettings::GetInstance();
    m_pSettings->m_strCallPath = CALL_PATH;
    m_pSettings->m_strNavPath = NAV_PATH;
    m_pSettings->m_strAltNavPath = ALT_NAV_PATH;
    m_pSettings->m_strStatePath = STATE_FILE_W;
    // The state record starts as nine zero bytes, and the brightness file holds a single byte.
    WriteDeviceFile(STATE_FILE, std::string(9, '\0'));
    WriteDeviceFile("\\Residentflash\\TavoCall\\Brightness", std::string(1, '\x05'));
    // Reserving up to LAST_LAUNCH_INDEX+1 keeps AddItem's push_back from reallocating, so the
    // settings pointer and returned references stay valid up to that many items.
    m_items.reserve(LAST_LAUNCH_INDEX + 1);

    // g_bCallStartPending is a global that outlives each test. It is set here before the
    // controller exists and reset again in TearDown.
    g_bCallStartPending = TRUE;
    m_pController = ProgramController::GetInstance();
    ASSERT_NE(m_pController, nullptr);
    m_pController->SetWindow(m_hLauncher);
    m_pController->SetViewDispatch(RecordViewDispatch);
    // Events from window creation and SetWindow are dropped, so tests see only their own.
    Launcher().ClearEvents();
    Debug().Clear();
}

void ControlTest::TearDown()
{
    // Destroying the singletons makes the next GetInstance build fresh objects.
    ProgramController::DestroyInstance();
    LauncherSettings::DestroyInstance();
    g_bCallStartPending = TRUE;
}

FakeWindow& ControlTest::AddTracked(const WCHAR* pszClass, const WCHAR* pszTitle)
{
    FakeWindow& peer = AddPeer(pszClass, pszTitle);
    // Only tracked peers contribute to Effects.
    m_tracked.push_back(&peer);
    return peer;
}

std::vector<std::string> ControlTest::Effects()
{
    // Posted messages are delivered first, so they appear among the launcher's events.
    PumpMessages();
    std::vector<std::string> effects;
    for (const StartRecord& start : Processes().Starts()) {
        effects.push_back("start " + WideToUtf8(start.strPath) + " " + WideToUtf8(start.strParams));
    }
    size_t nPopup = 0;
    for (const WindowEvent& event : Launcher().Events()) {
        if (event.how == Delivery::System || event.how == Delivery::Paint) continue;
        // Each popup notification is replaced by its captured text in order. If there are more
        // notifications than texts, "?" is printed.
        if (event.uMsg == WM_USER_VIEW_NOTIFY && event.wParam == VIEW_POPUP_TEXT && event.IsMessage()) {
            effects.push_back("popup " + (nPopup < PopupTexts().size() ? WideToUtf8(PopupTexts()[nPopup]) : "?"));
            ++nPopup;
            continue;
        }
        effects.push_back("launcher " + Describe(event));
    }
    for (FakeWindow* pPeer : m_tracked) {
        for (const WindowEvent& event : pPeer->Events()) {
            // Each peer is labelled by its title, or by its class name when the title is empty.
            effects.push_back(WideToUtf8(pPeer->Title().empty() ? pPeer->ClassName() : pPeer->Title()) + " " +
                              Describe(event));
        }
    }
    for (const std::u16string& strText : Debug().Texts()) effects.push_back("debug " + WideToUtf8(strText));
    for (const MessageBoxRecord& box : Windows().MessageBoxes()) effects.push_back("box " + WideToUtf8(box.strText));
    return effects;
}

FakeWindow& ControlTest::AddDmb(bool bVisible)
{
    FakeWindow& dmb = AddTracked(nullptr, u"DMBPLAYER");
    ShowWindow(dmb.Handle(), bVisible ? SW_SHOW : SW_HIDE);
    // The show event is cleared, so the visibility setup stays out of Effects.
    dmb.ClearEvents();
    return dmb;
}

LaunchItem& ControlTest::AddItem(const char16_t* pszTitle, const char16_t* pszAction, const char16_t* pszExePath,
                                 const char16_t* pszExeTitle)
{
    LaunchItem item{};
    CopyField(item.title, pszTitle);
    CopyField(item.action, pszAction);
    CopyField(item.exepath, pszExePath);
    CopyField(item.exetitle, pszExeTitle);
    item.enable = 1;
    m_items.push_back(item);
    // The settings pointer is refreshed after every push. The returned reference stays valid only
    // while the vector does not reallocate.
    m_pSettings->m_pItems = m_items.data();
    m_pSettings->m_nItems = static_cast<std::int32_t>(m_items.size());
    return m_items.back();
}

void ControlTest::DropItemArray()
{
    // Only the settings' view of the items is cleared. m_items itself is left unchanged.
    m_pSettings->m_pItems = nullptr;
    m_pSettings->m_nItems = 0;
}

void ControlTest::SetVolumeState(int nVolume, int nBakVol)
{
    ASSERT_TRUE(m_pSettings->SetVolume(nVolume));
    m_pSettings->SetBakVol(nBakVol);
}

int ControlTest::RecordedVolume() const
{
    const std::optional<std::string> bytes = ReadDeviceFile(STATE_FILE);
    // -1000 marks a missing file or one shorter than five bytes.
    if (!bytes || bytes->size() < 5) return -1000;
    std::int32_t nVolume = 0;
    // Bytes 4 down to 1 are shifted in, so byte 1 is least significant. For example, 01 02 00 00
    // at offsets 1 to 4 gives 0x0201, which is 513.
    for (int i = 4; i >= 1; --i) nVolume = (nVolume << 8) | static_cast<unsigned char>((*bytes)[i]);
    return nVolume;
}

void ControlTest::FailStart(const std::u16string& strPath, DWORD dwError)
{
    StartScript script;
    script.bSucceeds = false;
    script.dwError = dwError;
    Processes().ScriptStart(strPath, script);
}

void ControlTest::SucceedStart(const std::u16string& strPath)
{
    StartScript script;
    script.bSucceeds = true;
    Processes().ScriptStart(strPath, script);
}

std::vector<std::string> ControlTest::LauncherMessages()
{
    PumpMessages();
    std::vector<std::string> described;
    for (const WindowEvent& event : Launcher().Events()) {
        // Focus follows the launcher's own raising; it tells nothing here.
        if (event.how == Delivery::System || event.how == Delivery::Paint) continue;
        described.push_back(Describe(event));
    }
    return described;
}

std::vector<std::u16string>& ControlTest::PopupTexts()
{
    static std::vector<std::u16string> s_texts;
    return s_texts;
}

std::vector<ViewDispatchRecord>& ControlTest::ViewDispatches()
{
    static std::vector<ViewDispatchRecord> s_dispatches;
    return s_dispatches;
}

std::vector<std::string> ControlTest::CallNotices(FakeWindow& call)
{
    std::vector<std::string> notices;
    for (const WindowEvent& event : call.MessagesOf(WM_COPYDATA)) {
        if (event.bCopyData && event.dwData == RECORD_CALL_NOTICE) notices.push_back(event.data);
    }
    return notices;
}

LRESULT ControlTest::RecordingProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // BeginPaint and EndPaint are called so the paint request is handled. Paint deliveries are
    // skipped when effects are read.
    if (uMsg == WM_PAINT) {
        PAINTSTRUCT paint;
        BeginPaint(hWnd, &paint);
        EndPaint(hWnd, &paint);
        return 0;
    }
    // The text lives only during the send, as with the real popup.
    if (uMsg == WM_USER_VIEW_NOTIFY && wParam == VIEW_POPUP_TEXT) {
        // A null lParam is recorded as "<null>".
        PopupTexts().push_back(lParam ? std::u16string(reinterpret_cast<const WCHAR*>(lParam)) : u"<null>");
    }
    return 0;
}

void ControlTest::RecordViewDispatch(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    ViewDispatchRecord record{uMsg, wParam, {}};
    // The rect is copied only for VIEW_INVALIDATE with a non-null pointer. Otherwise it keeps its
    // value-initialized state.
    if (wParam == VIEW_INVALIDATE && lParam != 0) record.rect = *reinterpret_cast<const RECT*>(lParam);
    ViewDispatches().push_back(record);
}
