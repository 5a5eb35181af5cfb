/*
 * Turns a grid, read through the pure virtual methods of CGridExporter, into text, pictures and
 * clipboard data. CollectRows chooses the rows and columns for every output: the text formats join
 * its cells into lines, while CreatePicture hands them to a CTableFilePicture that can draw itself
 * into any device context. Bitmaps and encoded images are drawn on a PictureCanvas, metafiles into
 * a recording context. CEntryGridExporter supplies the cells from an entry grid.
 */
#include "basalt/GridExporter.h"

#include "basalt/GdiHelpers.h"

#include "afx/Clipboard.h"
#include "afx/Wnd.h"
#include "basalt/EntryGrid.h"
#include "basalt/UserInfo.h"
#include "com/HGlobal.h"
#include "gdi/DC.h"
#include "gdi/Metafile.h"
#include "gdi/Picture.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace quarnet
{
namespace
{
constexpr int kCellPadding = 4;

// A CSV cell: quoted when it holds the separator, a quote or a line break.
std::string CsvCell(const CString& text)
{
    const std::string s = text.GetString();
    // The semicolon is the separator Export writes, so a text such as 1,5 passes unquoted.
    if (s.find_first_of(";\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s)
    {
        // A quote inside the cell is doubled: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Tabs and line breaks inside a cell would break the table's lines.
std::string TextCell(const CString& text)
{
    std::string s = text.GetString();
    // Each character is replaced by one space, so a CR LF pair leaves two.
    std::replace_if(
        s.begin(), s.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return s;
}

// A memory device context over a top-down 32-bit section, white at first.
class PictureCanvas
{
public:
    // The section stays selected in dc until Detach or the destructor. The bitmap selected before
    // it is kept, because the section has to be swapped out again before it can be deleted.
    PictureCanvas(int width, int height) : m_width(width), m_height(height)
    {
        BITMAPINFO info = TopDownBitmapInfo(width, height);
        m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        dc.CreateCompatibleDC(nullptr);
        if (m_bitmap)
            m_old = SelectObject(dc.GetSafeHdc(), m_bitmap);
    }
    ~PictureCanvas()
    {
        // After Detach the member is null and nothing is deleted here, as the bitmap then belongs
        // to the caller.
        if (m_bitmap)
        {
            SelectObject(dc.GetSafeHdc(), m_old);
            DeleteObject(m_bitmap);
        }
    }
    PictureCanvas(const PictureCanvas&) = delete;
    PictureCanvas& operator=(const PictureCanvas&) = delete;
    bool IsValid() const { return m_bitmap && m_bits; }
    HBITMAP Detach()
    {
        SelectObject(dc.GetSafeHdc(), m_old);
        return std::exchange(m_bitmap, nullptr);
    }
    // Copies the 32-bit pixels into a 24-bit picture and drops each fourth byte. It must run
    // before Detach, which makes the canvas invalid.
    bool ToPicture(gdi::Picture& picture) const
    {
        if (!IsValid() || !picture.Allocate(m_width, m_height, gdi::PictureFormat::Bgr24))
            return false;
        const auto* src = static_cast<const uint8_t*>(m_bits);
        for (int y = 0; y < m_height; ++y)
        {
            uint8_t* row = picture.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(picture.stride);
            // Source rows have no padding at four bytes a pixel, so with a width of 3 row 2 starts
            // at byte 24. The target rows go by the picture's own stride instead.
            const uint8_t* in = src + static_cast<size_t>(y) * static_cast<size_t>(m_width) * 4;
            for (int x = 0; x < m_width; ++x)
            {
                row[x * 3 + 0] = in[x * 4 + 0];
                row[x * 3 + 1] = in[x * 4 + 1];
                row[x * 3 + 2] = in[x * 4 + 2];
            }
        }
        return true;
    }

    CDC dc;

private:
    int m_width;
    int m_height;
    void* m_bits = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
};

bool WriteBytes(const CString& path, const void* data, size_t size)
{
    std::ofstream out(path.GetString(), std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Closing writes out what is still buffered, so the stream is tested only afterwards; a disk
    // that fills up at the last moment is then reported too.
    out.close();
    return static_cast<bool>(out);
}
} // namespace

// ---- CTableFileClipText

void CTableFileClipText::AddRow(const std::vector<CString>& cells)
{
    std::string line;
    // Tabs go between cells only: three cells give two tabs, and a row without cells still adds a
    // line break.
    for (size_t i = 0; i < cells.size(); ++i)
    {
        if (i)
            line += '\t';
        line += TextCell(cells[i]);
    }
    m_text += line.c_str();
    m_text += "\r\n";
}

BOOL CTableFileClipText::Copy(CWnd* owner) const
{
    if (!OpenClipboard(owner ? owner->GetSafeHwnd() : nullptr))
        return FALSE;
    // Emptying frees the old contents and assigns the clipboard to the window that opened it, so
    // it has to come between opening and setting.
    EmptyClipboard();
    // CF_TEXT data ends with a null character, which needs the extra byte.
    const size_t n = static_cast<size_t>(m_text.GetLength()) + 1;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, n);
    if (memory)
    {
        std::memcpy(GlobalLock(memory), m_text.GetString(), n);
        GlobalUnlock(memory);
    }
    // Once this succeeds the memory belongs to the system and must not be freed or written here.
    const bool ok = memory && SetClipboardData(CF_TEXT, memory);
    CloseClipboard();
    return ok ? TRUE : FALSE;
}

// ---- CTableFilePicture

CTableFilePicture::CTableFilePicture(std::vector<std::vector<CString>> rows, std::vector<int> widths, int rowHeight,
                                     COLORREF background, int style)
    : m_rows(std::move(rows)), m_widths(std::move(widths)), m_rowHeight(std::max(1, rowHeight)),
      m_background(background), m_style(style)
{
}

// The extra pixel each way leaves room for the closing cell line. Widths of 50 and 30 with three
// rows of 18 give 81 by 55.
SIZE CTableFilePicture::GetSize() const
{
    int width = 0;
    for (int w : m_widths)
        width += w;
    return SIZE{width + 1, static_cast<int>(m_rows.size()) * m_rowHeight + 1};
}

// The rectangle sets the origin and the area filled with background. Rows and columns keep their
// own sizes, so the table is not scaled to fit; callers pass a rectangle made from GetSize.
void CTableFilePicture::Draw(CDC* dc, const RECT& rect) const
{
    if (!dc)
        return;
    dc->FillSolidRect(&rect, m_background);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColor = dc->SetTextColor(RGB(0, 0, 0));
    int y = rect.top;
    for (const auto& row : m_rows)
    {
        int x = rect.left;
        // Cells beyond the known widths are left out, and a short row leaves its remaining columns
        // blank.
        for (size_t c = 0; c < row.size() && c < m_widths.size(); ++c)
        {
            // A column 60 wide starting at 0 has its text between 4 and 56; longer text ends in an
            // ellipsis.
            RECT cell{x + kCellPadding, y, x + m_widths[c] - kCellPadding, y + m_rowHeight};
            dc->DrawText(row[c], &cell, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
            x += m_widths[c];
        }
        y += m_rowHeight;
    }
    if (m_style & 1) // cell lines
    {
        CPen pen(PS_SOLID, 1, RGB(0xA0, 0xA0, 0xA0));
        CPen* old = dc->SelectObject(&pen);
        const SIZE size = GetSize();
        // One line more than there are rows, so the last one closes the table: three rows of 18
        // give lines at 0, 18, 36 and 54. LineTo leaves out its end point, so a line drawn to 81
        // ends on pixel 80, where the right border stands.
        for (size_t r = 0; r <= m_rows.size(); ++r)
        {
            const int ly = rect.top + static_cast<int>(r) * m_rowHeight;
            dc->MoveTo(rect.left, ly);
            dc->LineTo(rect.left + size.cx, ly);
        }
        int x = rect.left;
        for (size_t c = 0; c <= m_widths.size(); ++c)
        {
            dc->MoveTo(x, rect.top);
            dc->LineTo(x, rect.top + size.cy);
            // The last pass draws the right border and has no width left to add.
            if (c < m_widths.size())
                x += m_widths[c];
        }
        // The pen is destroyed at the end of this block, so it has to leave the device context
        // first.
        dc->SelectObject(old);
    }
    dc->SetTextColor(oldColor);
    dc->SetBkMode(oldMode);
}

// ---- CGridExporter

CGridExporter::CGridExporter(IUserInfo* userInfo) : m_userInfo(userInfo) {}
CGridExporter::~CGridExporter() = default;

void CGridExporter::SetStyle(int header, int gridLines, int allRows, int captionColumn)
{
    m_header = header;
    m_gridLines = gridLines;
    m_allRows = allRows;
    m_captionColumn = captionColumn;
}

void CGridExporter::SetColors(COLORREF background)
{
    m_background = background;
}

void CGridExporter::AddExportSubRange(int first, int last)
{
    // An empty or reversed range is not stored and so does not narrow the export: after adding
    // only (5, 5), CollectRows still returns every row.
    if (last > first)
        m_ranges.emplace_back(first, last);
}

std::vector<std::vector<CString>> CGridExporter::CollectRows() const
{
    const int columns = GetColumnCount();
    // CreatePicture starts its widths at the same column. The two must agree, or cells would be
    // drawn with their neighbours' widths.
    const int firstColumn = m_captionColumn ? 0 : 1;
    std::vector<std::vector<CString>> rows;
    if (m_header)
    {
        std::vector<CString> titles;
        for (int c = firstColumn; c < columns; ++c)
            titles.push_back(GetColumnTitle(c));
        rows.push_back(std::move(titles));
    }
    const int count = GetRowCount();
    // Rows are tested one by one in grid order, so overlapping ranges do not repeat a row: [2, 5)
    // and [4, 6) give rows 2, 3, 4 and 5. The part of a range past the last row has no effect.
    auto wanted = [&](int row)
    {
        if (m_ranges.empty())
            return true;
        return std::any_of(m_ranges.begin(), m_ranges.end(),
                           [row](const auto& r) { return row >= r.first && row < r.second; });
    };
    for (int r = 0; r < count; ++r)
    {
        if (!wanted(r))
            continue;
        std::vector<CString> cells;
        for (int c = firstColumn; c < columns; ++c)
            cells.push_back(GetCellText(r, c));
        rows.push_back(std::move(cells));
    }
    return rows;
}

void CGridExporter::ExportTo(CTableFile& table) const
{
    // The title row, when there is one, reaches the table as an ordinary first row.
    for (const auto& row : CollectRows())
        table.AddRow(row);
}

std::unique_ptr<CTableFilePicture> CGridExporter::CreatePicture(int flags) const
{
    std::vector<int> widths;
    // The minimum of 8 is twice the cell padding, so the text rectangle in Draw can shrink to
    // nothing but not turn inside out.
    for (int c = m_captionColumn ? 0 : 1; c < GetColumnCount(); ++c)
        widths.push_back(std::max(8, GetColumnWidth(c)));
    const COLORREF background = (flags & 1) ? m_background : RGB(255, 255, 255);
    // The picture holds its own copy of the texts and widths, so it can be drawn after the grid
    // has changed or gone.
    return std::make_unique<CTableFilePicture>(CollectRows(), std::move(widths), 18, background, m_gridLines ? 1 : 0);
}

// The picture is finished before the clipboard is opened, so a failure while drawing leaves the
// old clipboard contents in place.
BOOL CGridExporter::CopyToClipboard(CWnd* owner, int format) const
{
    const auto picture = CreatePicture(1);
    const SIZE size = picture->GetSize();
    const RECT rect{0, 0, size.cx, size.cy};
    HANDLE handle = nullptr;
    UINT clipFormat = CF_BITMAP;
    if (format == 1)
    {
        // Without a file name the metafile is kept in memory, as the clipboard needs it.
        HDC hdc = CreateEnhMetaFile(nullptr, nullptr, nullptr, "table");
        if (!hdc)
            return FALSE;
        CDC dc;
        dc.Attach(hdc);
        picture->Draw(&dc, rect);
        // The context must leave the wrapper undeleted, because CloseEnhMetaFile needs it to
        // produce the metafile.
        dc.Detach();
        handle = CloseEnhMetaFile(hdc);
        clipFormat = CF_ENHMETAFILE;
    }
    else
    {
        PictureCanvas canvas(size.cx, size.cy);
        if (!canvas.IsValid())
            return FALSE;
        picture->Draw(&canvas.dc, rect);
        // Taken out of the canvas, whose destructor would otherwise delete the bitmap at the end
        // of this block.
        handle = canvas.Detach();
    }
    if (!handle || !OpenClipboard(owner ? owner->GetSafeHwnd() : nullptr))
        return FALSE;
    EmptyClipboard();
    // On success the system owns the handle, so it is not deleted here.
    const bool ok = SetClipboardData(clipFormat, handle) != nullptr;
    CloseClipboard();
    return ok ? TRUE : FALSE;
}

BOOL CGridExporter::Export(CWnd*, e_ExportFormat format, const CString& path) const
{
    // Stays false for a format that no branch below handles, which then ends in the same message
    // as a failed write.
    bool ok = false;
    if (format == EXPORT_TEXT || format == EXPORT_CSV)
    {
        // The whole text is built in memory first, so the file is opened, and an older one
        // replaced, only when everything is ready.
        std::string text;
        for (const auto& row : CollectRows())
        {
            for (size_t i = 0; i < row.size(); ++i)
            {
                if (i)
                    text += format == EXPORT_CSV ? ";" : "\t";
                text += format == EXPORT_CSV ? CsvCell(row[i]) : TextCell(row[i]);
            }
            text += "\r\n";
        }
        ok = WriteBytes(path, text.data(), text.size());
    }
    else if (format == EXPORT_PNG || format == EXPORT_JPEG)
    {
        const auto picture = CreatePicture(1);
        const SIZE size = picture->GetSize();
        PictureCanvas canvas(size.cx, size.cy);
        gdi::Picture pixels;
        std::vector<uint8_t> bytes;
        if (canvas.IsValid())
        {
            picture->Draw(&canvas.dc, RECT{0, 0, size.cx, size.cy});
            // The chain stops at the first failure, so the file is not touched unless the picture
            // has been encoded.
            ok = canvas.ToPicture(pixels) &&
                 gdi::EncodePicture(pixels, format == EXPORT_PNG ? gdi::PictureType::Png : gdi::PictureType::Jpeg,
                                    bytes) &&
                 WriteBytes(path, bytes.data(), bytes.size());
        }
    }
    else if (format == EXPORT_METAFILE)
    {
        const auto picture = CreatePicture(1);
        const SIZE size = picture->GetSize();
        // Given a path, the metafile is recorded straight into the file, without WriteBytes.
        HDC hdc = CreateEnhMetaFile(nullptr, path.GetString(), nullptr, "table");
        if (hdc)
        {
            CDC dc;
            dc.Attach(hdc);
            picture->Draw(&dc, RECT{0, 0, size.cx, size.cy});
            dc.Detach();
            HENHMETAFILE metafile = CloseEnhMetaFile(hdc);
            ok = metafile != nullptr;
            // This releases only the handle; the file on disk stays.
            if (metafile)
                DeleteEnhMetaFile(metafile);
        }
    }
    if (!ok && m_userInfo)
        m_userInfo->ShowText(CString("The table could not be exported to ") + path);
    return ok ? TRUE : FALSE;
}

// ---- CEntryGridExporter

CEntryGridExporter::CEntryGridExporter(const CEntryGrid* grid, IUserInfo* userInfo)
    : CGridExporter(userInfo), m_grid(grid)
{
}

int CEntryGridExporter::GetColumnCount() const
{
    // Without a window the grid counts as having no columns, so CollectRows asks for no titles or
    // cells. GetRowCount applies the same test.
    return m_grid && m_grid->GetSafeHwnd() ? m_grid->GetColumnCount() : 0;
}

int CEntryGridExporter::GetRowCount() const
{
    return m_grid && m_grid->GetSafeHwnd() ? m_grid->GetItemCount() : 0;
}

CString CEntryGridExporter::GetColumnTitle(int column) const
{
    return m_grid ? m_grid->GetColumnTitle(column) : CString();
}

CString CEntryGridExporter::GetCellText(int row, int column) const
{
    return m_grid && m_grid->GetSafeHwnd() ? m_grid->GetCellText(row, column) : CString();
}

int CEntryGridExporter::GetColumnWidth(int column) const
{
    // A column of width 0 still shows in pictures, since CreatePicture raises it to 8.
    return m_grid ? m_grid->GetColumnWidth(column) : 0;
}
} // namespace quarnet
