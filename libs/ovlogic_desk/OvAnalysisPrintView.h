#pragma once
// The analysis view's print view: the images of a measurement order, or only the focused one, each
// drawn as the analysis view draws its cell (caption, picture with its shapes, photo, notations and
// status line as the view's details say), as many cells below each other on a page as fit its
// width.

#include "ovlogic/MeasurementOrder.h"
#include "ovlogic_desk/OvPrintView.h"

#include <vector>

namespace quarnet
{
class COvAnalysisView;

class COvAnalysisPrintView : public COvPrintView
{
public:
    explicit COvAnalysisPrintView(COvAnalysisView& view);
    ~COvAnalysisPrintView() override;

    // What the next print or preview holds: every image of the order (0), or the view's focused
    // image when it is one of the order's (1). False when that is nothing.
    BOOL Prepare(const MeasurementOrderPtr& order, int which);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    int GetCellsPerPage() const { return m_perPage; }

    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrepareDC(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;

    // Cells are drawn at this many pixels to the inch of paper: their texts (caption, status line,
    // notations, shape names) come out in the interface font at one point size, as on a screen of
    // that resolution, whatever the images' size in pixels.
    static constexpr int kCellPixelsPerInch = 96;

private:
    // The cell of one image, as large as the rectangle lets it be, drawn into a picture at the
    // cells' resolution and printed at its size on paper.
    void DrawImage(CDC* dc, const CMeasurementPtr& image, const CRect& rect) const;

    COvAnalysisView& m_view;
    std::vector<CMeasurementPtr> m_images;
    // The image whose cell lays out the pages (the focused one, else the first): the others are read
    // one by one as they are printed.
    CMeasurementPtr m_model;
    CString m_footer;
    DWORD m_details = 0;
    CSize m_pageSize{0, 0}; // the printable part of a page, in device units
    int m_perPage = 0;
};
} // namespace quarnet
