/*
 * Registers the TESTWINDOW class for each fixture and sends every message of its windows through
 * one static procedure to the script set by OnMessage. When no script is set, the messages go to
 * DefWindowProcW.
 */
#include "tests/testplatform/own_window.h"

// One script shared by all windows of the class; it is set before Create so that WM_CREATE already
// reaches it.
OwnWindowTest::Procedure OwnWindowTest::s_procedure;

OwnWindowTest::OwnWindowTest()
{
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &TestWindowProc;
    wc.lpszClassName = u"TESTWINDOW";
    // Registration happens in each test's own window system, so it must succeed every time.
    EXPECT_NE(RegisterClassW(&wc), 0);
}

// Clearing the script stops a lambda that captured this test's state from being called after the
// test ends.
OwnWindowTest::~OwnWindowTest() { s_procedure = nullptr; }

HWND OwnWindowTest::Create(DWORD dwStyle, int nWidth, int nHeight)
{
    m_hWnd =
        CreateWindowExW(0, u"TESTWINDOW", u"Test", dwStyle, 0, 0, nWidth, nHeight, nullptr, nullptr, nullptr, nullptr);
    return m_hWnd;
}

LRESULT OwnWindowTest::TestWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (s_procedure) return s_procedure(hWnd, uMsg, wParam, lParam);
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}
