#pragma once
// Exports a grid of texts: into a table file (text, clipboard text), as a picture (bitmap or
// vector) that can be drawn into any device context, onto the clipboard or into a file.

#include "basalt/ExportFormat.h"
#include "win/String.h"
#include "win/Types.h"

#include <memory>
#include <vector>

class CDC;
class CWnd;

namespace quarnet
{
class IUserInfo;
class CEntryGrid;

// A table of texts that an exporter fills row by row.
class CTableFile
{
public:
    virtual ~CTableFile() = default;
    virtual void AddRow(const std::vector<CString>& cells) = 0;
};

// Tab-separated lines, for the clipboard.
class CTableFileClipText : public CTableFile
{
public:
    void AddRow(const std::vector<CString>& cells) override;
    // The table as text: cells separated by tabs, rows by CR LF.
    const CString& GetText() const { return m_text; }
    // Puts the text onto the clipboard (CF_TEXT); FALSE when the clipboard cannot be opened.
    BOOL Copy(CWnd* owner) const;

private:
    CString m_text;
};

// A drawn table: its colour, its size and drawing into a rectangle.
class CTableFilePicture
{
public:
    CTableFilePicture(std::vector<std::vector<CString>> rows, std::vector<int> widths, int rowHeight,
                      COLORREF background, int style);
    SIZE GetSize() const;
    COLORREF GetColor() const { return m_background; }
    void Draw(CDC* dc, const RECT& rect) const;

private:
    std::vector<std::vector<CString>> m_rows;
    std::vector<int> m_widths;
    int m_rowHeight;
    COLORREF m_background;
    int m_style;
};

// Rows and columns of texts from some source, exported as text or picture.
class CGridExporter
{
public:
    explicit CGridExporter(IUserInfo* userInfo = nullptr);
    virtual ~CGridExporter();

    // header: export the column titles; gridLines: draw cell lines in pictures; allRows: every row
    // (else the sub-ranges); captionColumn: export column 0.
    void SetStyle(int header, int gridLines, int allRows, int captionColumn);
    void SetColors(COLORREF background);
    // Rows [first, last) to export; without ranges every row is exported.
    void AddExportSubRange(int first, int last);

    virtual int GetColumnCount() const = 0;
    virtual int GetRowCount() const = 0;
    virtual CString GetColumnTitle(int column) const = 0;
    virtual CString GetCellText(int row, int column) const = 0;
    virtual int GetColumnWidth(int column) const = 0;

    // The rows as exported (the title row first when the style asks for it).
    std::vector<std::vector<CString>> CollectRows() const;
    void ExportTo(CTableFile& table) const;
    // A picture of the table (flags: 1 = with the background colour).
    std::unique_ptr<CTableFilePicture> CreatePicture(int flags) const;
    // Copies the table as a picture: format 1 a metafile, otherwise a bitmap.
    BOOL CopyToClipboard(CWnd* owner, int format) const;
    // Writes the table to a file in the given format; FALSE (and a message to the user
    // information) when the file cannot be written or the format is not a table format.
    BOOL Export(CWnd* owner, e_ExportFormat format, const CString& path) const;

protected:
    IUserInfo* m_userInfo;
    int m_header = 1;
    int m_gridLines = 1;
    int m_allRows = 1;
    int m_captionColumn = 1;
    COLORREF m_background = 0xFFFFFF;
    std::vector<std::pair<int, int>> m_ranges;
};

// The exporter over an entry grid: its columns and the cells' texts as shown.
class CEntryGridExporter : public CGridExporter
{
public:
    CEntryGridExporter(const CEntryGrid* grid, IUserInfo* userInfo = nullptr);
    int GetColumnCount() const override;
    int GetRowCount() const override;
    CString GetColumnTitle(int column) const override;
    CString GetCellText(int row, int column) const override;
    int GetColumnWidth(int column) const override;

private:
    const CEntryGrid* m_grid;
};
} // namespace quarnet
