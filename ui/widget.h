// The widget framework: the abstract Widget that views and buttons derive
// from, and ButtonBase with its hit test and action code.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

class Widget {
public:
    Widget() = default;
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual bool Create(HWND hOwner) = 0;
    virtual bool Paint(HDC hDC) = 0;
    virtual bool HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;
    virtual void SetRect(int x, int y, int nWidth, int nHeight);
    virtual int Left() const { return m_rc.left; }
    virtual int Top() const { return m_rc.top; }
    virtual int Width() const { return m_rc.right - m_rc.left; }
    virtual int Height() const { return m_rc.bottom - m_rc.top; }
    virtual void SetEnabled(bool bEnabled) { m_bEnabled = bEnabled ? 1 : 0; }
    virtual bool IsEnabled() const { return m_bEnabled != 0; }
    virtual void SetVisible(bool bVisible) { m_bVisible = bVisible ? 1 : 0; }
    virtual bool IsVisible() const { return m_bVisible != 0; }
    virtual bool CreateChildren(HWND hOwner) = 0;
    virtual void DestroyChildren() = 0;

    // The rectangle as left, top, right, bottom: what invalidation and the
    // view's own repaint request (2028 / 8) pass by address.
    const RECT& Rect() const { return m_rc; }
    HWND Owner() const { return m_hOwner; }

protected:
    HWND m_hOwner = nullptr;
    RECT m_rc{};
    std::int32_t m_bVisible = 0;
    std::int32_t m_bEnabled = 0;
};

class ButtonBase : public Widget {
public:
    virtual bool HitTest(int x, int y) const;
    virtual void OnClick() = 0;
    virtual void SetCommand(std::int32_t nCommand) { m_nCommand = nCommand; }
    virtual std::int32_t Command() const { return m_nCommand; }

protected:
    std::int32_t m_nCommand = 0;
};

// The point of a touch message: x in the low, y in the high 16 bits, each
// sign-extended.
inline POINT PointFromLParam(LPARAM lParam)
{
    return POINT{static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))),
                 static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
}
