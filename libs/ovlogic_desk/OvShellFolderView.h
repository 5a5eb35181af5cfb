#pragma once
// The organiser's folder view: the shell folder view of the desktop library with the organiser's
// own rules of what it hides (files whose name starts with a dot) and an optional filter that a
// layout gives to a file pane. It also tells the size it needs to show its items in one row.

#include "basalt_desk/ShellFolderView.h"

namespace quarnet
{
class IOvFolderViewFilter;

class OvShellFolderView : public CShellFolderView
{
public:
    OvShellFolderView();
    ~OvShellFolderView() override;

    // The filter is not owned; null shows what the view's own rules leave. The items are read
    // again.
    void SetFilter(IOvFolderViewFilter* filter);
    IOvFolderViewFilter* GetFilter() const { return m_filter; }

    int GetDefaultViewType() const { return vtThumbnails; }

    // The client size that shows one row (or one column) of thumbnails with their names.
    CSize GetBestSize() const;

    BOOL IsItemHidden(const CShellItem& item) const override;

private:
    IOvFolderViewFilter* m_filter = nullptr;
};
} // namespace quarnet
