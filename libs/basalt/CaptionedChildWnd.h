#pragma once
// A child window under a one-line caption. The caption shows a text and, at its right end, a
// button that sends a command to a chosen window; the client window (not owned) fills the rest.

#include "afx/Wnd.h"
#include "win/String.h"

namespace quarnet
{
class CCaptionedChildWnd : public CWnd
{
public:
    static constexpr int kCaptionHeight = 18;

    CCaptionedChildWnd();
    ~CCaptionedChildWnd() override;

    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The window shown under the caption; a child of this window.
    void SetClient(CWnd* client);
    CWnd* GetClient() const { return m_client; }

    void SetCaption(const CString& text);
    const CString& GetCaption() const { return m_caption; }

    // The caption's button (number 1; others are ignored): shown or not, and the command it sends.
    void ShowCaptionButton(int button, BOOL show);
    BOOL IsCaptionButtonVisible(int button) const;
    void SetCaptionButtonCommand(int button, UINT command, CWnd* target);
    // What a click on the button does: sends its command to its target. FALSE when the button is
    // hidden or has no command.
    BOOL ClickCaptionButton(int button);
    CRect GetCaptionButtonRect() const;

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnLButtonUp(UINT flags, POINT point);
    DECLARE_MESSAGE_MAP()

private:
    void PlaceClient();

    CWnd* m_client = nullptr;
    CString m_caption;
    bool m_buttonVisible = false;
    UINT m_buttonCommand = 0;
    CWnd* m_buttonTarget = nullptr;
};
} // namespace quarnet
