#pragma once
// The commands that every table of values offers from its context menu (the "Grid" popup of the
// context menu resource): Copy as text, Copy Picture in the clipboard format the user chooses, and
// Export to a file whose extension names the format. The value tables and the image information
// share this one implementation.

#include "basalt/ExportFormat.h"
#include "win/Types.h"

class CWnd;

namespace quarnet
{
class CEntryGrid;
class CGridExporter;

class GridTableCommands
{
public:
    enum : UINT
    {
        cmdCopy = 57634,
        cmdCopyPicture = 33313,
        cmdExport = 32910,
    };
    // The popup of the context menu resource that holds the three commands.
    static constexpr int kContextPopup = 12;

    // Sets up a table's exporter before each command (its style, for instance); null for none.
    using Setup = void (*)(CGridExporter& exporter);

    explicit GridTableCommands(CEntryGrid& grid, Setup setup = nullptr) : m_grid(grid), m_setup(setup) {}

    // The popup at the screen point (-1, -1 when asked for from the keyboard), owned by the table.
    void ShowContextMenu(POINT at);
    // Runs the command when it is one of the three; false for another id.
    bool Run(UINT id);
    static bool IsTableCommand(UINT id) { return id == cmdCopy || id == cmdCopyPicture || id == cmdExport; }
    // The command-UI answer for the table's menu (from the table's OnCmdMsg): the three commands are
    // always enabled. True when it answered.
    static bool UpdateCommandUI(UINT id, int code, void* extra);

    // The table as tab-separated text on the clipboard; a failure is reported.
    void CopyAsText();
    // The clipboard format dialog, then on OK the table as a picture in the chosen format.
    void CopyAsPicture();
    // The export file dialog with the table formats, then the table written to the chosen file;
    // an extension that names no table format and a file that cannot be written are reported.
    void Export();
    // The export file dialog with the table formats, owned by owner: the chosen file and the format
    // its extension names. False when the user cancelled or the extension names no table format
    // (which is reported).
    static bool ChooseExportFile(CWnd* owner, CString& path, e_ExportFormat& format);

private:
    CEntryGrid& m_grid;
    Setup m_setup;
};
} // namespace quarnet
