// ProgramController: the launcher's one object for acting on other programs.
// It keeps no handle of another program's window: each peer is looked up by
// title or class at every use, and every wait on another program is bounded.
#pragma once

#include <string>

#include "platform/wintypes.h"

struct LaunchItem;
class LauncherSettings;

// The view manager's Dispatch, as the shell hands it to the controller.
using ViewDispatchFn = void (*)(UINT uMsg, WPARAM wParam, LPARAM lParam);

// Cleared by the first attempt to start the call program (action 114) and
// never set again while the launcher runs.
extern BOOL g_bCallStartPending;

class ProgramController {
public:
    static ProgramController* GetInstance();
    static void DestroyInstance();
    virtual ~ProgramController() = default;

    void SetWindow(HWND hWnd) { m_hWnd = hWnd; }
    HWND GetWindow() const { return m_hWnd; }
    // The view manager's Dispatch; null (the default) skips the repaint
    // requests of the volume commands.
    void SetViewDispatch(ViewDispatchFn pfnDispatch) { m_pfnViewDispatch = pfnDispatch; }

    // Programs.
    bool StartProgram(const std::u16string& strPath, const std::u16string& strParams);
    bool PostToWindow(const std::u16string& strName, UINT uMsg, WPARAM wParam, LPARAM lParam);
    bool IsProcessRunning(const std::u16string& strExeName);
    void ExitToDesktop();

    // Peers.
    void NotifyVolume();
    void IconizeDmbPlayer();
    int RaiseGiNiOverDmb();
    void OnGiNiBroadcast(WPARAM wCode, LPARAM lValue);
    int ShowNotice(const char* pszText);

    // Text conversions into a caller's buffer; null when a pointer is null or
    // the text does not fit or convert.
    static WCHAR* AnsiToUnicode(const char* pszIn, WCHAR* pszOut, int cchOut);
    static char* UnicodeToAnsi(const WCHAR* pszIn, char* pszOut, int cbOut);

    // Commands. Both do nothing until SetWindow. Execute always gives 0;
    // HandleCommand gives 1, or 0 for a refused volume step (401 or 3405
    // above 10, 403 with nothing to lower).
    int Execute(int nCode);
    int HandleCommand(UINT uMsg, WPARAM wParam, LPARAM lParam);
    int FindLaunchItem(const std::u16string& strTitle);

private:
    ProgramController() = default;

    void RaiseLauncher();
    void RaisePeer(HWND hPeer);
    void ShowNoticeText(const char16_t* pszNotice);
    void ShowItemError(const LaunchItem& item);
    void DispatchToViews(UINT uMsg, WPARAM wParam, LPARAM lParam);

    void ActivateLaunchItem(UINT nIndex);
    void PostItemMessage(HWND hTarget, const LaunchItem& item);
    void RunItemProgram(const LaunchItem& item);
    void ToggleMute();
    void StartCallProgram();
    void SendToCallProgram(UINT uMsg, WPARAM wParam, LPARAM lParam);

    int RunCommand(UINT nCode, LPARAM lArg);
    void RelayDmbViewMode(WPARAM wMode, LPARAM lParam);
    void StartDmbOnRequest(LPARAM lArg);
    void KeepDmbRunning();
    int SetVolumeStep(LPARAM lArg, bool bNotifyAll);
    void StepVolumeUp();
    int StepVolumeDown();
    void FinishVolumeStep(int nBakVol, int nStep);
    void StartRearCamera();
    void StartNavigation();
    void CloseViewer();

    static ProgramController* s_pInstance;
    HWND m_hWnd = nullptr;
    ViewDispatchFn m_pfnViewDispatch = nullptr;
};
