/*
 * Shows the current image title in a toolbar edit field and widens the field to fit. The first
 * presented frame supplies the document, each later frame message refreshes the text, and clearing
 * the image set drops the document again. Refresh does nothing until both document and edit are
 * known, so they may arrive in either order.
 */
#include "korvalis/shell/ToolbarFrameNameSentry.h"

#include "afx/PaintDC.h"
#include "basalt/SystemFontManager.h"
#include "gdi/DC.h"
#include "korvalis/document/ThermoDoc.h"
#include "xtp/CommandBar.h"
#include "xtp/Control.h"

#include <algorithm>

namespace quarnet
{
ToolbarFrameNameSentry::ToolbarFrameNameSentry() : AppMessageSubscriber(1)
{
    ProjectManager::AddObserver(*this);
}

ToolbarFrameNameSentry::~ToolbarFrameNameSentry()
{
    ProjectManager::RemoveObserver(*this);
}

void ToolbarFrameNameSentry::Attach(CXTPControlEdit* edit)
{
    m_edit = edit;
    if (!edit)
        return;
    // Only the first edit sets the base width; a field already widened must not become the new
    // minimum.
    if (m_baseWidth == 0)
        m_baseWidth = edit->GetWidth();
    Clear();
    Refresh();
}

void ToolbarFrameNameSentry::Clear()
{
    if (m_edit)
    {
        m_edit->SetEditText(CString());
        m_edit->SetWidth(m_baseWidth);
    }
    m_charWidth = 0;
}

int ToolbarFrameNameSentry::MeasureCharWidth()
{
    CWnd* bar = m_edit ? m_edit->GetParent() : nullptr;
    CClientDC dc(bar && bar->m_hWnd ? bar : nullptr);
    CFont* font = CSystemFontManager::Instance().GetGUIFont();
    CFont* old = font ? dc.SelectObject(font) : nullptr;
    const CSize size = dc.GetTextExtent(CString("WW34567890"));
    if (old)
        dc.SelectObject(old);
    // Averages the ten sample characters, rounded up: 73 pixels give 8. A result of 0 makes
    // Refresh measure again next time.
    return size.cx > 0 ? (size.cx + 9) / 10 : 0;
}

void ToolbarFrameNameSentry::Refresh()
{
    if (!m_document || !m_edit)
        return;
    const CString title = m_document->GetImageTitle();
    m_edit->SetEditText(title);
    if (m_charWidth == 0)
        m_charWidth = MeasureCharWidth();
    if (m_charWidth == 0)
        return;
    const long long wanted = static_cast<long long>(m_charWidth) * title.GetLength();
    // With a base of 100 and 8 pixels per character, 20 characters give 160, while 30 would need
    // 240 and get 200. The field only grows here; Clear and OnProjectChanged set it back.
    const int width = static_cast<int>(std::clamp<long long>(wanted, m_baseWidth, 2LL * m_baseWidth));
    if (m_edit->GetWidth() < width)
        m_edit->SetWidth(width);
}

void ToolbarFrameNameSentry::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::ImageSetCleared:
        m_document = nullptr;
        Clear();
        break;
    case AppMsg::FramePresented:
        Refresh();
        break;
    case AppMsg::FirstFramePresented:
        if (auto* document = dynamic_cast<ThermoDoc*>(message.source))
            m_document = document;
        break;
    default:
        break;
    }
}

void ToolbarFrameNameSentry::OnProjectChanged(ProjectManager& /*manager*/)
{
    // Forgetting the character width forces a new measurement in Refresh.
    m_charWidth = 0;
    if (m_edit)
        m_edit->SetWidth(m_baseWidth);
    Refresh();
}
} // namespace quarnet
