#pragma once
// The framework's window device contexts: CPaintDC for WM_PAINT handlers (BeginPaint and EndPaint),
// CClientDC for drawing into the client area at other times, CWindowDC for the whole window (its frame
// included). All three draw into the window's backing image, which the screen then shows.

#include "afx/Wnd.h"
#include "gdi/DC.h"

class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    HWND m_hWnd = nullptr;
    PAINTSTRUCT m_ps{};
};

class CClientDC : public CDC
{
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

    HWND m_hWnd = nullptr;
};

class CWindowDC : public CDC
{
public:
    explicit CWindowDC(CWnd* pWnd);
    ~CWindowDC() override;

    HWND m_hWnd = nullptr;
};
