/*
 * Exports what a window shows: GetExportInfo decides by the window's type which formats and file
 * name to offer, and ExportDrawing runs the file dialog with them. The extension of the chosen
 * path then decides the format, and the document or the drawing is written by its own exporter. A
 * thermogram frame is tested first, so it is treated as a document even if it is also an IDrawing.
 */
#include "korvalis/reports/ExportDrawing.h"

#include "afx/FrameWnd.h"
#include "basalt/Drawing.h"
#include "basalt/ExportFormat.h"
#include "basalt_desk/ExportFileDialog.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoFrame.h"
#include "korvalis/reports/DialogClipImage.h"
#include "korvalis/reports/ExportFileFilter.h"
#include "korvalis/reports/ImageExporter.h"
#include "korvalis/reports/ReportPictureSettings.h"

#include <algorithm>

namespace quarnet
{
namespace
{
ThermoDoc* DocumentOf(CWnd* window)
{
    auto* frame = dynamic_cast<ThermoFrame*>(window);
    return frame ? dynamic_cast<ThermoDoc*>(frame->GetActiveDocument()) : nullptr;
}

CString WithoutExtension(const CString& name)
{
    const int dot = name.ReverseFind('.');
    // "a.jpg" gives "a", while ".jpg" with its dot at 0 stays whole, so the suggested name does
    // not become empty.
    return dot > 0 ? name.Left(dot) : name;
}

CString ExtensionOf(const CString& path)
{
    const int dot = path.ReverseFind('.');
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    // A dot in a folder name does not count: "x.y/file" has its dot at 1 and its slash at 3, so
    // the result is empty.
    return dot > slash ? path.Mid(dot + 1) : CString();
}
} // namespace

bool GetExportInfo(CWnd* window, ExportInfo& info)
{
    if (!window)
        return false;
    if (ThermoDoc* document = DocumentOf(window))
    {
        info.defaultName = WithoutExtension(document->GetImageFileName());
        info.flag = 1;
        AnaObject* active = document->GetAnalysisObjects()->GetActiveObject();
        // An active line or area narrows the export to its values, and its caption joins the file
        // name.
        if (IsLineObject(active) || IsAreaObject(active))
        {
            info.formats = EXPORT_TEXT | EXPORT_CSV;
            info.defaultName += " " + GetObjectCaption(active, false);
        }
        else
            info.formats = 0xFF & ~EXPORT_AVI;
        return true;
    }
    if (dynamic_cast<IDrawing*>(window))
    {
        info.defaultName.Empty();
        info.formats = EXPORT_PNG | EXPORT_JPEG | EXPORT_METAFILE;
        info.flag = 0;
        return true;
    }
    return false;
}

bool ExportDrawing(CWnd* window)
{
    ExportInfo info;
    if (!GetExportInfo(window, info))
        return false;
    const ExportFileFilter filter = CreateExportFileFilter(info.formats);
    int index = filter.index;
    CString path;
    if (!ExportFileDialog(window, filter.filter, index, info.defaultName, path))
        return false;
    filter.Remember(index);
    // The path decides, not the filter entry, which is only remembered for the next dialog.
    const int format = FormatByExt(ExtensionOf(path));
    if (ThermoDoc* document = DocumentOf(window))
    {
        int placement = 0, scale = 0;
        if (IsFormatWithPlacement(format))
        {
            // Cancelling here ends the export before anything is written.
            CDialogClipImage dialog(0);
            if (dialog.DoModal() != IDOK)
                return false;
            placement = dialog.GetPlacement();
            scale = dialog.GetIncludeScale();
        }
        return ImageExporter(document, 1).ExportToFile(path, format, placement, scale) != 0;
    }
    auto* drawing = dynamic_cast<IDrawing*>(window);
    return drawing && CDrawingExporter(drawing, GetReportBackgroundColor()).Export(path, format);
}
} // namespace quarnet
