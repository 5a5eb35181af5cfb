#pragma once
// The organiser's print view: a view that only prints. It cuts half an inch of margin from each
// side of a page and a footer band from its bottom, and draws a line of text in that footer.

#include "afx/View.h"
#include "win/String.h"

namespace quarnet
{
class COvPrintView : public CView
{
public:
    COvPrintView();
    ~COvPrintView() override;

    // Creates the view as a hidden child window.
    BOOL CreateHidden(CWnd* parent, UINT id);

    // The rectangle without the margins (half an inch at the device's resolution).
    void CutMargins(CDC* dc, CRect& rect) const;
    // The rectangle without the footer band at its bottom.
    void CutFooter(CDC* dc, CRect& rect) const;
    // The footer's text in the band below a rectangle whose margins are cut.
    void DrawFooter(CDC* dc, const CRect& marginless, const CString& text) const;
    int GetFooterHeight(CDC* dc) const;

    // The folder the printed images lie in: a job that goes to a file is asked for in it.
    void SetPrintFolder(const CString& folder) { m_folder = folder; }
    const CString& GetPrintFolder() const { return m_folder; }

    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnDraw(CDC*) override {}

protected:
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()

private:
    CString m_folder;
};
} // namespace quarnet
