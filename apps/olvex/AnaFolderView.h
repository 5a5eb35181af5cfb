#pragma once
// The analyser's Files pane: the organiser's folder list of one folder's images, whose own context
// menu (on the folder, not on an item) is the analyser's short "Folder" menu.

#include "olvex/ExploreFolderView.h"

namespace quarnet
{
class CAnaFolderView : public CExploreFolderView
{
public:
    using CExploreFolderView::CExploreFolderView;

    // "Arrange Icons By" with the sort commands, "Refresh", "Paste" and "Properties", for the main
    // window.
    CString OnFolderContextMenu(int x, int y) override;
};
} // namespace quarnet
