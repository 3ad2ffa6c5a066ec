// Helpers of the host tests: real programs started as child processes, a
// forked program with its own window system, a probe connection to the X
// server, and a window of the test program itself with a recording procedure.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/x11_window_system.h"

std::string BinaryPath(const std::string& strName);

// A program started with its standard output on a pipe; killed at the end.
class ChildProgram {
public:
    explicit ChildProgram(const std::vector<std::string>& args);
    ~ChildProgram();
    pid_t Pid() const { return m_pid; }
    // One line of its output, or "" when none came within nTimeoutMs.
    std::string ReadLine(int nTimeoutMs = 5000);
    void Signal(int nSignal);
    // Exit code, or -1 when it did not end within nTimeoutMs.
    int Wait(int nTimeoutMs = 5000);

private:
    pid_t m_pid = -1;
    int m_fdOut = -1;
    std::string m_strBuffer;
    bool m_bReaped = false;
};

struct ToolResult {
    int nExit;
    std::string strOut;
};
ToolResult RunTool(const std::vector<std::string>& args);

// The stand-ins that a launcher on a device copy started run from the copy;
// each is ended by its own process id.
void EndStandIns(const std::string& strRoot);

// Polls pred every 50 ms until it holds or the time is up; its last answer.
bool WaitUntil(const std::function<bool()>& pred, int nTimeoutMs = 10000);

// A private copy of the build's sample device for one test, named after the
// test and this process. The stand-ins a launcher starts on it open small
// windows at the bottom edge, away from every button and tap area, so that
// they never cover what a test looks at. Ending the copy ends its stand-ins
// and removes it.
class SampleDeviceCopy {
public:
    explicit SampleDeviceCopy(const std::string& strPrefix);
    ~SampleDeviceCopy();
    SampleDeviceCopy(const SampleDeviceCopy&) = delete;
    SampleDeviceCopy& operator=(const SampleDeviceCopy&) = delete;
    const std::filesystem::path& Root() const { return m_root; }

private:
    std::filesystem::path m_root;
};

// Runs fn in a forked process, which makes its own connection; fn's return
// value is the exit code. The parent must not have handed its connection on:
// the child never touches it and leaves with _exit.
pid_t ForkProgram(const std::function<int()>& fn);
int WaitProgram(pid_t pid, int nTimeoutMs = 10000);

// A connection of its own for looking at windows from outside.
class XProbe {
public:
    XProbe();
    ~XProbe();
    bool IsMapped(unsigned window);
    // The root child holding the window is the last (topmost) in stacking order.
    bool IsTopmost(unsigned window);
    // 0x00RRGGBB of a pixel of the window as the server shows it.
    unsigned Pixel(unsigned window, int x, int y);
    void Click(int x, int y);
    void Sync();

private:
    struct Impl;
    std::unique_ptr<Impl> m_p;
};

struct Received {
    HWND hWnd;
    UINT uMsg;
    WPARAM wParam;
    LPARAM lParam;
    std::string strHow;
    bool bCopyData = false;
    unsigned long long nKind = 0;
    std::string strBytes;
};

// The test program's own window system and one window of class
// "TavoHostTest" whose procedure records every message.
class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HWND CreateTestWindow(const char16_t* pszTitle, bool bVisible = true, int nWidth = 200, int nHeight = 100);
    // Runs the message loop until pred holds or nTimeoutMs passed; false on time-out.
    bool Pump(const std::function<bool()>& pred, int nTimeoutMs = 5000);
    // Waits until a window with the title exists.
    HWND WaitForWindow(const char16_t* pszClass, const char16_t* pszTitle, int nTimeoutMs = 5000);
    std::vector<Received> Messages(UINT uMsg) const;

    std::unique_ptr<IWindowSystem> m_pWindows;
    HWND m_hWnd = nullptr;
    std::vector<Received> m_received;
    // What the procedure answers, by message; 0 otherwise.
    std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> m_fnHandler;

    static HostWindowTest* s_pCurrent;
    static LRESULT TestProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
};
