#pragma once
// A word processor window showing a report document. What a window does for the report (the
// selection, the element under the mouse) comes with the report commands.

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "com/Dispatch.h"

namespace quarnet
{
class CReportWindow : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CReportWindow(IDispatch* window) : m_window(window) {}
    IDispatch* GetWordWindow() const { return m_window; }

private:
    CComPtr<IDispatch> m_window;
};
} // namespace quarnet
