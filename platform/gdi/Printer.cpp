/*
 * Turns GDI print calls into PDF files. The free functions and the CDC wrappers look up the
 * PrinterBackend behind a context and forward to it. A job runs StartDoc, then StartPage and
 * EndPage around each page, then EndDoc or AbortDoc; a set m_painter means a job is running, and
 * m_pageOpen means a page is. During a page the drawing calls pass to a pixel backend working on
 * m_bits, and EndPage draws that picture into the QPdfWriter. The other functions convert between
 * DEVMODE and PrinterSettings and choose a file name.
 */
#include "gdi/Printer.h"

#include "gdi/Backend.h"
#include "gdi/DC.h"
#include "win/Folders.h"

#include <QtCore/QMarginsF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace quarnet::gdi
{
namespace
{
// Largest page we draw, in pixels per side: A3 at 600 dpi fits, a DEVMODE asking for more is refused.
constexpr int kMaxPageSide = 12000;
// Shared by all printer contexts of the process. It starts at 1 because StartDoc answers it as the
// job number, which must be above zero.
std::atomic<int> g_nextJob{1};

int ToPixels(int tenthsOfMm, int dpi)
{
    // An inch is 254 tenths of a millimetre. A4 at 300 dpi gives 2100 * 300 / 254 = 2480 and 2970
    // * 300 / 254 = 3508 pixels after rounding.
    return static_cast<int>(std::lround(static_cast<double>(tenthsOfMm) * dpi / 254.0));
}

// The printer: pages are drawn by the pixel backend into a page picture, which EndPage hands to the PDF file.
class PrinterBackend final : public Backend
{
public:
    explicit PrinterBackend(PrinterSettings settings) : m_settings(std::move(settings))
    {
        int w = ToPixels(m_settings.paperWidth, m_settings.dpi);
        int h = ToPixels(m_settings.paperLength, m_settings.dpi);
        // Only the pixel size is turned. m_settings keeps the portrait measures, because StartDoc
        // passes them to Qt together with an orientation.
        if (m_settings.landscape)
            std::swap(w, h);
        m_width = w;
        m_height = h;
    }

    ~PrinterBackend() override
    {
        // A context deleted in the middle of a job abandons it, as a spooler does.
        if (m_painter)
            Abort();
    }

    DeviceCaps Caps() const override
    {
        DeviceCaps c;
        c.width = m_width;
        c.height = m_height;
        c.dpiX = m_settings.dpi;
        c.dpiY = m_settings.dpi;
        // Counts the colour bits; the page picture itself takes 32 bits per pixel.
        c.bitsPerPixel = 24;
        c.technology = DT_RASPRINTER;
        return c;
    }
    // Null between pages, when there is no picture to read from.
    const PixelBuffer* Pixels() const override { return m_pageOpen ? &m_buffer : nullptr; }

    // Drawing outside a page goes nowhere, as on a printer.
    void Polyline(const std::vector<POINT>& p, const DrawState& s) override
    {
        if (m_pixels)
            m_pixels->Polyline(p, s);
    }
    void Polygon(const std::vector<POINT>& p, const DrawState& s) override
    {
        if (m_pixels)
            m_pixels->Polygon(p, s);
    }
    void Rectangle(const RECT& r, const DrawState& s) override
    {
        if (m_pixels)
            m_pixels->Rectangle(r, s);
    }
    void Ellipse(const RECT& r, const DrawState& s) override
    {
        if (m_pixels)
            m_pixels->Ellipse(r, s);
    }
    void Arc(const RECT& box, POINT a, POINT b, const DrawState& s) override
    {
        if (m_pixels)
            m_pixels->Arc(box, a, b, s);
    }
    void FillRect(const RECT& r, const DeviceBrush& b, DWORD rop, const DrawState& s) override
    {
        if (m_pixels)
            m_pixels->FillRect(r, b, rop, s);
    }
    void FillRegion(const Region& r, const DeviceBrush& b, DWORD rop, const DrawState& s) override
    {
        if (m_pixels)
            m_pixels->FillRegion(r, b, rop, s);
    }
    void SetPixel(int x, int y, COLORREF c, const DrawState& s) override
    {
        if (m_pixels)
            m_pixels->SetPixel(x, y, c, s);
    }
    COLORREF GetPixel(int x, int y) const override { return m_pixels ? m_pixels->GetPixel(x, y) : CLR_INVALID; }
    void Text(const TextRun& run, const DrawState& s) override
    {
        if (m_pixels)
            m_pixels->Text(run, s);
    }
    void Blit(const BlitSpec& spec, const PixelBuffer* source, const DrawState& s) override
    {
        if (m_pixels)
            m_pixels->Blit(spec, source, s);
    }

    int StartDoc(const DOCINFO* info)
    {
        // A second StartDoc during a job is refused, so the running job keeps its painter and
        // path. The size limit acts here, not when the context is made: A4 at 1200 dpi is 9921 by
        // 14031 pixels and fails on its height.
        if (m_painter || m_width <= 0 || m_height <= 0 || m_width > kMaxPageSide || m_height > kMaxPageSide)
            return SP_ERROR;
        const std::string docName = info && info->lpszDocName ? info->lpszDocName : "";
        // An empty output name counts as not given. The chosen path stays in m_path because EndDoc
        // and Abort need it to remove the file.
        if (info && info->lpszOutput && *info->lpszOutput)
            m_path = info->lpszOutput;
        else if (!m_settings.output.empty())
            m_path = m_settings.output;
        else
            m_path = DefaultPrintFileFor(docName);
        m_writer = std::make_unique<QPdfWriter>(QString::fromUtf8(m_path.c_str()));
        m_writer->setResolution(m_settings.dpi);
        m_writer->setTitle(QString::fromUtf8(docName.c_str()));
        // Qt takes millimetres, so 2100 becomes 210.0. ExactMatch stops Qt from replacing a custom
        // size with a standard one that is merely close.
        const QPageSize size(QSizeF(m_settings.paperWidth / 10.0, m_settings.paperLength / 10.0), QPageSize::Millimeter,
                             QString(), QPageSize::ExactMatch);
        // Zero margins make the writer's width and height cover the whole sheet, which EndPage
        // relies on when it places the picture.
        m_writer->setPageLayout(QPageLayout(size, m_settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                            QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_writer.get()))
        {
            // The painter goes before the writer it paints on, and a null m_painter again means
            // that no job is running.
            m_painter.reset();
            m_writer.reset();
            std::error_code ec;
            std::filesystem::remove(std::filesystem::path(m_path), ec);
            return SP_ERROR;
        }
        // Reset here rather than in EndDoc, so the count of a finished job can still be asked for.
        m_pages = 0;
        return g_nextJob.fetch_add(1);
    }

    int StartPage()
    {
        if (!m_painter || m_pageOpen)
            return SP_ERROR;
        const int stride = DibStride(m_width, 32);
        if (stride <= 0)
            return SP_ERROR;
        // Every byte 0xFF makes a white sheet. For A4 at 300 dpi this is 9920 bytes per row times
        // 3508 rows, about 35 MB.
        m_bits.assign(static_cast<size_t>(stride) * static_cast<size_t>(m_height), 0xFF);
        m_buffer = PixelBuffer{};
        // The buffer borrows the storage of m_bits, so the vector must not be resized while the
        // pixel backend is drawing into it.
        m_buffer.bits = m_bits.data();
        m_buffer.width = m_width;
        m_buffer.height = m_height;
        m_buffer.stride = stride;
        m_buffer.bitCount = 32;
        m_pixels = CreatePixelBackend(m_buffer, m_settings.dpi, DT_RASPRINTER);
        m_pageOpen = true;
        return 1;
    }

    int EndPage()
    {
        if (!m_painter || !m_pageOpen)
            return SP_ERROR;
        // The fourth byte of each pixel is unused by GDI; the picture is opaque.
        for (size_t i = 3; i < m_bits.size(); i += 4)
            m_bits[i] = 0xFF;
        // This QImage constructor wraps the bytes without copying them, so the picture must be
        // drawn before m_bits is released below.
        const QImage page(m_bits.data(), m_width, m_height, m_buffer.stride, QImage::Format_RGB32);
        // The writer already has its first page once the painter has begun, so only later pages
        // ask for a new one: a job of three pages calls newPage twice.
        if (m_pages > 0 && !m_writer->newPage())
            return SP_ERROR;
        // The target comes from the writer, not from m_width and m_height, so the picture fills
        // the sheet even if the two round the size differently.
        m_painter->drawImage(QRect(0, 0, m_writer->width(), m_writer->height()), page);
        ++m_pages;
        // The pixel backend is dropped before the memory it draws into.
        m_pixels.reset();
        m_bits.clear();
        // clear alone would keep the capacity, which is tens of megabytes for an ordinary page.
        m_bits.shrink_to_fit();
        m_pageOpen = false;
        return 1;
    }

    int EndDoc()
    {
        if (!m_painter)
            return SP_ERROR;
        // A page still open is finished first, so that its drawing and its count belong to the
        // job.
        if (m_pageOpen)
            EndPage();
        // Ending the painter completes the PDF, so its result and the file on disk are checked
        // only afterwards.
        const bool ok = m_painter->end();
        m_painter.reset();
        m_writer.reset();
        std::error_code ec;
        // A job without a single finished page is a failure too, and leaves no file behind.
        if (!ok || m_pages == 0 || !std::filesystem::exists(std::filesystem::path(m_path), ec))
        {
            std::filesystem::remove(std::filesystem::path(m_path), ec);
            return SP_ERROR;
        }
        return 1;
    }

    int Abort()
    {
        if (!m_painter)
            return SP_ERROR;
        // The painter is ended and the writer released before the file is removed, since ending
        // may still write to it.
        m_painter->end();
        m_painter.reset();
        m_writer.reset();
        m_pixels.reset();
        // Without this, StartPage would refuse the first page of the next job on the same context.
        m_pageOpen = false;
        std::error_code ec;
        std::filesystem::remove(std::filesystem::path(m_path), ec);
        return 1;
    }

    const std::string& Path() const { return m_path; }
    int Pages() const { return m_pages; }

private:
    PrinterSettings m_settings;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_bits;
    PixelBuffer m_buffer;
    std::unique_ptr<Backend> m_pixels;
    std::unique_ptr<QPdfWriter> m_writer;
    // Declared after m_writer so that it is destroyed first; a painter must not outlive its
    // device.
    std::unique_ptr<QPainter> m_painter;
    std::string m_path;
    int m_pages = 0;
    bool m_pageOpen = false;
};

PrinterBackend* PrinterOf(HDC hdc)
{
    // The cast gives null for a context with another kind of backend, which the callers turn into
    // SP_ERROR, an empty path or zero pages.
    return dynamic_cast<PrinterBackend*>(GetBackend(hdc));
}

bool IsOurDevice(LPCTSTR device)
{
    // A null or empty name means the one printer. The comparison is exact, so "pdf" in small
    // letters is not accepted.
    return !device || !*device || std::strcmp(device, kPdfPrinterName) == 0;
}
} // namespace

std::vector<std::string> PrinterNames()
{
    return {kPdfPrinterName};
}

// Starts from the defaults and lets each flagged field replace its part, the named paper before
// the explicit sizes. With DMPAPER_LETTER and a flagged width of 1000, the result is 1000 by 2794
// with paperSize 0. The device name in pdm is not read.
PrinterSettings SettingsFromDevMode(const DEVMODE* pdm)
{
    PrinterSettings s;
    if (!pdm)
        return s;
    if (pdm->dmFields & DM_PAPERSIZE)
    {
        struct Paper
        {
            short id;
            int w, h;
        };
        // Portrait sizes in tenths of a millimetre, width first. An id that is not listed leaves
        // the paper as it was.
        static const Paper papers[] = {{DMPAPER_LETTER, 2159, 2794},
                                       {DMPAPER_LEGAL, 2159, 3556},
                                       {DMPAPER_A3, 2970, 4200},
                                       {DMPAPER_A4, 2100, 2970},
                                       {DMPAPER_A5, 1480, 2100}};
        for (const Paper& p : papers)
            if (p.id == pdm->dmPaperSize)
            {
                s.paperSize = p.id;
                s.paperWidth = p.w;
                s.paperLength = p.h;
            }
    }
    // A size given in tenths of a millimetre overrides the named paper (within what a printer takes).
    if ((pdm->dmFields & DM_PAPERWIDTH) && pdm->dmPaperWidth >= 100 && pdm->dmPaperWidth <= 10000)
    {
        s.paperWidth = pdm->dmPaperWidth;
        // Zero marks a size that is no longer taken from a named paper.
        s.paperSize = 0;
    }
    if ((pdm->dmFields & DM_PAPERLENGTH) && pdm->dmPaperLength >= 100 && pdm->dmPaperLength <= 10000)
    {
        s.paperLength = pdm->dmPaperLength;
        s.paperSize = 0;
    }
    if (pdm->dmFields & DM_ORIENTATION)
        s.landscape = pdm->dmOrientation == DMORIENT_LANDSCAPE;
    // The lower bound also rejects the negative quality codes of Windows, which are not
    // resolutions; the default stays in force then.
    if ((pdm->dmFields & DM_PRINTQUALITY) && pdm->dmPrintQuality >= 72 && pdm->dmPrintQuality <= 1200)
        s.dpi = pdm->dmPrintQuality;
    if ((pdm->dmFields & DM_COPIES) && pdm->dmCopies >= 1)
        s.copies = pdm->dmCopies;
    return s;
}

void FillDevMode(const PrinterSettings& settings, DEVMODE& dm)
{
    std::memset(&dm, 0, sizeof(dm));
    // At most 31 characters are copied. With the memset above, the last byte stays zero and the
    // name is always ended.
    const size_t n = std::min(settings.device.size(), sizeof(dm.dmDeviceName) - 1);
    std::memcpy(dm.dmDeviceName, settings.device.data(), n);
    dm.dmSpecVersion = DM_SPECVERSION;
    dm.dmSize = sizeof(DEVMODE);
    // Width and length are flagged along with the paper id, so a custom size, whose id is 0, still
    // carries its measures.
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_COPIES | DM_PRINTQUALITY |
                  DM_YRESOLUTION | DM_COLOR;
    dm.dmOrientation = settings.landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    dm.dmPaperSize = settings.paperSize;
    dm.dmPaperWidth = static_cast<short>(settings.paperWidth);
    dm.dmPaperLength = static_cast<short>(settings.paperLength);
    dm.dmScale = 100;
    dm.dmCopies = static_cast<short>(settings.copies);
    dm.dmPrintQuality = static_cast<short>(settings.dpi);
    dm.dmYResolution = static_cast<short>(settings.dpi);
    dm.dmColor = DMCOLOR_COLOR;
}

HDC CreatePrinterDC(const PrinterSettings& settings)
{
    // A resolution of zero or less would give a page without pixels. Pages that are too large pass
    // here and are refused by StartDoc.
    if (!IsOurDevice(settings.device.c_str()) || settings.dpi <= 0)
        return nullptr;
    return CreateBackendDC(std::make_unique<PrinterBackend>(settings));
}

bool IsPrinterDC(HDC hdc)
{
    return PrinterOf(hdc) != nullptr;
}

std::string PrinterOutputPath(HDC hdc)
{
    PrinterBackend* p = PrinterOf(hdc);
    return p ? p->Path() : std::string();
}

int PrinterPagesWritten(HDC hdc)
{
    PrinterBackend* p = PrinterOf(hdc);
    return p ? p->Pages() : 0;
}

std::string DefaultPrintFileFor(const std::string& docName)
{
    std::string name;
    // The unsigned type keeps bytes from 0x80 up out of the control range, so UTF-8 letters
    // survive. Testing c < 0x20 first also catches a zero byte, which strchr would match as the
    // end of its list. "a/b: x." becomes "a_b_ x." here and "a_b_ x" after the next loop.
    for (unsigned char c : docName)
        name += (c < 0x20 || std::strchr("/\\:*?\"<>|", c)) ? '_' : static_cast<char>(c);
    while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
        name.pop_back();
    // Reached for an empty name and for one made only of dots and spaces.
    if (name.empty())
        name = "Document";
    char folder[MAX_PATH] = {};
    std::filesystem::path dir;
    if (SUCCEEDED(SHGetFolderPath(nullptr, CSIDL_PERSONAL | CSIDL_FLAG_CREATE, nullptr, 0, folder)))
        dir = std::filesystem::path(folder);
    else
        dir = std::filesystem::temp_directory_path();
    std::error_code ec;
    std::filesystem::path candidate = dir / std::filesystem::path(name + ".pdf");
    // If "report.pdf" and "report (2).pdf" exist, the loop stops at "report (3).pdf". The name is
    // only chosen here; the file is created later, when the painter begins.
    for (int n = 2; std::filesystem::exists(candidate, ec) && n < 10000; ++n)
        candidate = dir / std::filesystem::path(name + " (" + std::to_string(n) + ").pdf");
    return candidate.string();
}

} // namespace quarnet::gdi

HDC CreateDC(LPCTSTR, LPCTSTR lpszDevice, LPCTSTR lpszOutput, const DEVMODE* pdm)
{
    if (!quarnet::gdi::IsOurDevice(lpszDevice))
        return nullptr;
    quarnet::gdi::PrinterSettings s = quarnet::gdi::SettingsFromDevMode(pdm);
    // Replaces the empty default, so jobs on this context go to this file unless their DOCINFO
    // names another.
    if (lpszOutput && *lpszOutput)
        s.output = lpszOutput;
    return quarnet::gdi::CreatePrinterDC(s);
}

int StartDoc(HDC hdc, const DOCINFO* lpdi)
{
    auto* p = quarnet::gdi::PrinterOf(hdc);
    return p ? p->StartDoc(lpdi) : SP_ERROR;
}

int StartPage(HDC hdc)
{
    auto* p = quarnet::gdi::PrinterOf(hdc);
    return p ? p->StartPage() : SP_ERROR;
}

int EndPage(HDC hdc)
{
    auto* p = quarnet::gdi::PrinterOf(hdc);
    return p ? p->EndPage() : SP_ERROR;
}

int EndDoc(HDC hdc)
{
    auto* p = quarnet::gdi::PrinterOf(hdc);
    return p ? p->EndDoc() : SP_ERROR;
}

int AbortDoc(HDC hdc)
{
    auto* p = quarnet::gdi::PrinterOf(hdc);
    return p ? p->Abort() : SP_ERROR;
}

BOOL CDC::CreateDC(LPCTSTR lpszDriverName, LPCTSTR lpszDeviceName, LPCTSTR lpszOutput, const DEVMODE* lpInitData)
{
    // An object that already holds a context keeps it; the new one is not even created.
    if (m_hDC)
        return FALSE;
    // The leading :: selects the global function; without it the name would find this member
    // again. The wrappers below need it for the same reason.
    HDC h = ::CreateDC(lpszDriverName, lpszDeviceName, lpszOutput, lpInitData);
    return h ? Attach(h) : FALSE;
}

int CDC::StartDoc(DOCINFO* lpDocInfo)
{
    return ::StartDoc(m_hDC, lpDocInfo);
}

int CDC::StartDoc(LPCTSTR lpszDocName)
{
    // The member defaults leave lpszOutput null, so the file comes from the context's output or
    // from the document name.
    DOCINFO info;
    info.lpszDocName = lpszDocName;
    return ::StartDoc(m_hDC, &info);
}

int CDC::StartPage()
{
    return ::StartPage(m_hDC);
}

int CDC::EndPage()
{
    return ::EndPage(m_hDC);
}

int CDC::EndDoc()
{
    return ::EndDoc(m_hDC);
}

int CDC::AbortDoc()
{
    return ::AbortDoc(m_hDC);
}
