// The tables of the document picture from the program's windows: the image information page of
// the tools panel and the spots table of the analysis-objects pane.
#include "korvalis/document/AnalysisView.h"
#include "korvalis/document/CameraInfoWindow.h"
#include "korvalis/document/DocumentPicture.h"

#include "basalt/GridExporter.h"

#include <memory>

namespace quarnet
{
namespace
{
// Gives no table when the picture cannot be made or has no area, so the layout never reserves an
// empty place.
std::optional<DocumentPictureTable> TableOf(const CGridExporter& exporter)
{
    std::shared_ptr<CTableFilePicture> picture = exporter.CreatePicture(1);
    if (!picture)
        return std::nullopt;
    const SIZE size = picture->GetSize();
    if (size.cx <= 0 || size.cy <= 0)
        return std::nullopt;
    DocumentPictureTable table;
    table.color = picture->GetColor();
    table.size = CSize(size.cx, size.cy);
    // The captured shared pointer keeps the picture alive for as long as the table can be drawn.
    table.draw = [picture](CDC* dc, const CRect& rect) { picture->Draw(dc, rect); };
    return table;
}

// Keeps a plain pointer to the information window, so the window has to outlive this object or be
// taken back first.
class WindowTables : public IDocumentPictureTables
{
public:
    explicit WindowTables(CameraInfoWindow* information) : m_information(information) {}
    bool IsInformationVisible() override
    {
        // A window object may exist without a window handle, so the handle is tested before the
        // visibility.
        return m_information && m_information->GetSafeHwnd() && m_information->IsWindowVisible();
    }
    void FlushInformationUpdates() override
    {
        if (m_information)
            m_information->FlushUpdates();
    }
    std::optional<DocumentPictureTable> CreateInformationTable(CDC*, const COLORREF* background) override
    {
        if (!m_information)
            return std::nullopt;
        CEntryGridExporter exporter(m_information);
        exporter.SetStyle(0, 1, 0, 1);
        if (background)
            exporter.SetColors(*background);
        return TableOf(exporter);
    }
    std::optional<DocumentPictureTable> CreateSpotTable(CDC*, const COLORREF* background) override
    {
        CAnaSpotsView* spots = CAnalysisView::GetPaneSpotsTable();
        if (!spots)
            return std::nullopt;
        // The spot table applies its pending refresh itself, whereas the information table relies
        // on the layout calling FlushInformationUpdates first.
        spots->FlushPendingRefresh();
        CEntryGridExporter exporter(spots);
        if (background)
            exporter.SetColors(*background);
        return TableOf(exporter);
    }

private:
    CameraInfoWindow* m_information;
};

std::unique_ptr<WindowTables>& Installed()
{
    static std::unique_ptr<WindowTables> tables;
    return tables;
}
} // namespace

// The shared slot can only be read by replacing it, so taking back swaps in null and puts another
// owner's tables back if those were installed.
void InstallDocumentPictureInformation(CameraInfoWindow* window)
{
    IDocumentPictureTables* previous = Installed().get();
    if (!window)
    {
        // Only the sources installed here are taken back.
        if (previous)
            if (IDocumentPictureTables* current = SetDocumentPictureTables(nullptr); current != previous)
                SetDocumentPictureTables(current);
        Installed().reset();
        return;
    }
    auto tables = std::make_unique<WindowTables>(window);
    SetDocumentPictureTables(tables.get());
    // Replacing the owner destroys the earlier tables, which is why the slot is pointed at the new
    // ones first.
    Installed() = std::move(tables);
}
} // namespace quarnet
