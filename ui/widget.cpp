/*
 * Turns x, y, width and height into left, top, right and bottom, and hit-tests buttons against
 * that rectangle.
 */
#include "ui/widget.h"

void Widget::SetRect(int x, int y, int nWidth, int nHeight) { m_rc = RECT{x, y, x + nWidth, y + nHeight}; }

bool ButtonBase::HitTest(int x, int y) const { return PtInRect(&m_rc, POINT{x, y}) != FALSE; }
