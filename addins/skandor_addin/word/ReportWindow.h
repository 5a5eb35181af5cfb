#pragma once
// The word processor's window of a report document: its handle (owner of the add-in's dialogs,
// message boxes and the shell's windows) and whether it is shown. Failed calls of the word
// processor raise COM errors.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"

class CWnd;

namespace quarnet
{
class CReportWindow : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CReportWindow(IDispatch* window) : m_window(window) {}
    IDispatch* GetWordWindow() const { return m_window; }

    // Null when the word processor cannot tell it.
    HWND GetHandle() const;
    // A temporary wrapper of the handle (null without one), to be used while the command runs.
    CWnd* GetWnd() const;
    // True only when the word processor answers true.
    bool IsVisible() const;
    void SetVisible(bool visible);

private:
    CComPtr<IDispatch> m_window;
};
} // namespace quarnet
