#pragma once
// CMDIChildWnd: a document frame inside an MDI frame's client. It is activated, maximised, restored and
// destroyed through the client's WM_MDI messages and learns of its activation by WM_MDIACTIVATE.

#include "afx/MDIFrameWnd.h"

class CMDIChildWnd : public CFrameWnd
{
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    CMDIChildWnd();
    ~CMDIChildWnd() override;

    // Creates the child in the client of pParentWnd (the application's main window when null).
    virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName,
                        DWORD dwStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, const RECT& rect = rectDefault,
                        CMDIFrameWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr);
    BOOL LoadFrame(UINT nIDResource, DWORD dwDefaultStyle = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                   CWnd* pParentWnd = nullptr, CCreateContext* pContext = nullptr) override;
    BOOL DestroyWindow() override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void ActivateFrame(int nCmdShow = -1) override;
    void OnUpdateFrameTitle(BOOL bAddToTitle) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CMDIFrameWnd* GetMDIFrame() const;
    void MDIDestroy();
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();
    void SetHandles(HMENU hMenu, HACCEL hAccel);

    HMENU m_hMenuShared = nullptr; // the frame menu shown while this child is active

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    // bActivate: this child becomes the active one; the windows are the children gaining and losing it.
    afx_msg void OnMDIActivate(BOOL bActivate, CWnd* pActivateWnd, CWnd* pDeactivateWnd);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
};

#define ON_WM_MDIACTIVATE()                                                                                            \
    AFX_WM_ENTRY(WM_MDIACTIVATE, AFX_THIS(t)->OnMDIActivate(reinterpret_cast<HWND>(c.lParam) ==                        \
                                                                static_cast<CWnd*>(AFX_THIS(t))->m_hWnd,               \
                                                            CWnd::FromHandle(reinterpret_cast<HWND>(c.lParam)),        \
                                                            CWnd::FromHandle(reinterpret_cast<HWND>(c.wParam))))
