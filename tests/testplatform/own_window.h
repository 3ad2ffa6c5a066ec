// A fixture with one own window whose procedure the test scripts.
#pragma once

#include <functional>

#include "tests/support/test_platform.h"

class OwnWindowTest : public TestPlatform {
protected:
    using Procedure = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

    OwnWindowTest();
    ~OwnWindowTest() override;

    // Creates the window (WM_CREATE runs the script already set).
    HWND Create(DWORD dwStyle = WS_VISIBLE, int nWidth = 800, int nHeight = 480);
    // The procedure of the window; messages it does not take go to DefWindowProcW.
    void OnMessage(Procedure procedure) { s_procedure = std::move(procedure); }
    FakeWindow& Own() { return *Windows().Window(m_hWnd); }

    HWND m_hWnd = nullptr;

private:
    static LRESULT TestWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    static Procedure s_procedure;
};

// Private messages of the tests, above WM_USER.
constexpr UINT WM_TEST_A = WM_USER + 1;
constexpr UINT WM_TEST_B = WM_USER + 2;
constexpr UINT WM_TEST_C = WM_USER + 3;
