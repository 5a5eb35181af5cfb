/*
 * Carries out the commands of a table's context menu: copying the table as text or as a picture,
 * and exporting it to a file. Run maps a command id to its action. Each action builds its own
 * TableExporter, which applies the caller's setup, and shows a message box if the work fails.
 * Export first has to get a path and a known format from ChooseExportFile.
 */
#include "korvalis/document/GridTableCommands.h"

#include "afx/CmdTarget.h"
#include "afx/Menu.h"
#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "basalt/DisplayMenu.h"
#include "basalt/EntryGrid.h"
#include "basalt/ExportFormat.h"
#include "basalt/GridExporter.h"
#include "basalt/UserInfo.h"
#include "basalt_desk/ExportFileDialog.h"
#include "korvalis/reports/DialogClipFormat.h"
#include "korvalis/reports/ExportFileFilter.h"
#include "korvalis/shell/KorvalisResources.h"
#include "win/Exception.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// An exporter over the table that reports through the main window.
class TableExporter : public CEntryGridExporter
{
public:
    // The cast gives null when there is no main window or it does not offer IUserInfo. The setup
    // runs last, on an exporter already bound to the grid.
    TableExporter(CEntryGrid& grid, GridTableCommands::Setup setup)
        : CEntryGridExporter(&grid, dynamic_cast<IUserInfo*>(AfxGetMainWnd()))
    {
        if (setup)
            setup(*this);
    }
};
} // namespace

void GridTableCommands::ShowContextMenu(POINT at)
{
    CMenu resource;
    if (!resource.LoadMenu(kContextMenuId))
        return;
    // The popup belongs to resource, which must therefore stay alive until the tracking returns.
    if (CMenu* menu = resource.GetSubMenu(kContextPopup))
        TrackTranslatedPopupMenu(*menu, TPM_RIGHTBUTTON, at, &m_grid, &m_grid);
}

bool GridTableCommands::Run(UINT id)
{
    switch (id)
    {
    case cmdCopy:
        CopyAsText();
        return true;
    case cmdCopyPicture:
        CopyAsPicture();
        return true;
    case cmdExport:
        Export();
        return true;
    default:
        return false;
    }
}

bool GridTableCommands::UpdateCommandUI(UINT id, int code, void* extra)
{
    // The code is tested before the cast, because extra points to a CCmdUI only for an update
    // request.
    if (code != static_cast<int>(CN_UPDATE_COMMAND_UI) || !extra || !IsTableCommand(id))
        return false;
    static_cast<CCmdUI*>(extra)->Enable(TRUE);
    return true;
}

void GridTableCommands::CopyAsText()
{
    TableExporter exporter(m_grid, m_setup);
    CTableFileClipText table;
    try
    {
        exporter.ExportTo(table);
        if (!table.Copy(&m_grid))
            AfxMessageBox("The table could not be put on the clipboard.", MB_OK | MB_ICONEXCLAMATION);
    }
    catch (CException* e)
    {
        // The exception arrives as a pointer, so the handler has to release it with Delete after
        // reporting it.
        e->ReportError(MB_ICONERROR);
        e->Delete();
    }
}

void GridTableCommands::CopyAsPicture()
{
    CDialogClipFormat dialog(&m_grid);
    if (dialog.DoModal() != IDOK)
        return;
    TableExporter exporter(m_grid, m_setup);
    if (!exporter.CopyToClipboard(&m_grid, dialog.GetClipFormat()))
        AfxMessageBox("The table could not be put on the clipboard as a picture.", MB_OK | MB_ICONEXCLAMATION);
}

bool GridTableCommands::ChooseExportFile(CWnd* owner, CString& path, e_ExportFormat& format)
{
    const ExportFileFilter filter = CreateExportFileFilter(ExportKind::Table);
    int index = filter.index;
    if (!ExportFileDialog(owner, filter.filter, index, CString(), path))
        return false;
    // The filter choice is remembered before the format is checked, so it is kept even if the file
    // name is then refused.
    filter.Remember(index);
    const int dot = path.ReverseFind('.');
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    // A dot counts only after the last slash: "table.csv" gives csv, while in "C:/a.b/table" the
    // dot at 4 lies before the slash at 6, so the name has no extension.
    format = FormatByExt(dot > slash ? path.Mid(dot + 1) : CString());
    if (format == EXPORT_NONE)
    {
        AfxMessageBox("\"" + path + "\" names no format a table can be exported to (PNG, JPEG, text, CSV or metafile).",
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

void GridTableCommands::Export()
{
    CString path;
    e_ExportFormat format = EXPORT_NONE;
    if (!ChooseExportFile(&m_grid, path, format))
        return;
    TableExporter exporter(m_grid, m_setup);
    if (!exporter.Export(&m_grid, format, path))
        AfxMessageBox("The table could not be written to \"" + path + "\".", MB_OK | MB_ICONEXCLAMATION);
}
} // namespace quarnet
