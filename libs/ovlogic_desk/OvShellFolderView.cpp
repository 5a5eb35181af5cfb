#include "ovlogic_desk/OvShellFolderView.h"

#include "ovlogic_desk/OvFolderViewFilter.h"
#include "ovlogic_desk/OvShell.h"

namespace quarnet
{
namespace
{
// Room for an item's name under its thumbnail, the gaps around it and a scroll bar.
constexpr int kLabelHeight = 20;
constexpr int kItemMargin = 8;
constexpr int kScrollBar = 16;
} // namespace

OvShellFolderView::OvShellFolderView()
{
    SetViewType(GetDefaultViewType());
}

OvShellFolderView::~OvShellFolderView() = default;

void OvShellFolderView::SetFilter(IOvFolderViewFilter* filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    Refresh();
}

CSize OvShellFolderView::GetBestSize() const
{
    const int side = GetThumbnailSize() + 2 * kItemMargin;
    return CSize(side + kScrollBar, side + kLabelHeight + kScrollBar);
}

BOOL OvShellFolderView::IsItemHidden(const CShellItem& item) const
{
    if (m_filter && m_filter->IsReplaceBaseHidden())
        return m_filter->IsItemHidden(item);
    if (m_filter && m_filter->IsItemHidden(item))
        return TRUE;
    const CString name = item.GetDisplayName();
    if (!name.IsEmpty() && name[0] == '.')
        return TRUE;
    if (!m_filter)
        return FALSE;
    if (item.IsFolder())
        return m_filter->IsHidden(e_hidden_folders);
    if (!IsMeasurementFileName(item.GetPath()))
        return m_filter->IsHidden(e_hidden_other_files);
    return FALSE;
}
} // namespace quarnet
