#pragma once
// Prints a folder's infrared images as a grid of thumbnails, each with its name below, and the
// folder's path in the footer of every page.

#include "olvex/ExplorePrintGrid.h"
#include "ovlogic_desk/OvPrintView.h"
#include "ovlogic_desk/OvShell.h"

#include <vector>

namespace quarnet
{
class CExplorePrintView : public COvPrintView
{
public:
    CExplorePrintView();
    ~CExplorePrintView() override;

    // The folder and the images to print, in order; FALSE (and nothing kept) without a folder or
    // without images.
    BOOL Prepare(const COvShellItemRef& folder, std::vector<COvShellItemRef> entries);
    const std::vector<COvShellItemRef>& GetEntries() const { return m_entries; }
    const ExplorePrintGrid& GetGrid() const { return m_grid; }

    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;

private:
    void DrawEntry(CDC* dc, const COvShellItem& item, const CRect& cell, int captionHeight) const;

    COvShellItemRef m_folder;
    std::vector<COvShellItemRef> m_entries;
    ExplorePrintGrid m_grid;
    CSize m_pageSize; // what the grid was made for
};
} // namespace quarnet
