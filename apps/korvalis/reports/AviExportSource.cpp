/*
 * Plays a document's image sequence from start to end and writes each picture a drawer returns
 * into an AVI file. ExportThermogram and ExportDrawerVideo ask the user for settings, set up a
 * drawer and hand over to ExportSequenceToAvi, which measures one picture, opens the writer and
 * runs the frame loop. The loop sets the source's manual clock before it selects and draws a
 * frame, so a reader of that clock follows video time. ExportThermogram lends the clock to the
 * palette scale for the length of the export.
 */
#include "korvalis/reports/AviExportSource.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/UserInfo.h"
#include "basalt_desk/AviDialogs.h"
#include "crateworks/AVWriter.h"
#include "gdi/Gdi.h"
#include "kalo/core/PreloadImage.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/SequencePalScale.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDrawer.h"
#include "korvalis/document/ViewTransform.h"
#include "korvalis/reports/DialogClipImage.h"
#include "korvalis/reports/ExportAllImages.h"

#include <algorithm>
#include <cmath>

namespace quarnet
{
// A null document gives a null drawer, which DrawFrame answers with a null bitmap.
AviExporterDrawerThermoPicture::AviExporterDrawerThermoPicture(ThermoDoc* document, int placement, int includeScale)
    : m_document(document), m_drawer(document ? document->GetDisplay().CreateDrawer(placement) : nullptr),
      m_includeScale(includeScale)
{
}

AviExporterDrawerThermoPicture::~AviExporterDrawerThermoPicture()
{
    delete m_drawer;
}

HBITMAP AviExporterDrawerThermoPicture::DrawFrame()
{
    // m_drawer is set only when there is a document, so this check covers m_document too.
    if (!m_drawer)
        return nullptr;
    return m_document->GetDisplay().RenderToBitmap(*m_drawer, m_includeScale != 0);
}

// m_due is the video time left until the next update. An overshoot stays in it as a negative rest,
// so delays do not add up. At 4 frames a second and an interval of 0.625 s it holds 0, 0.375,
// 0.125, -0.125, 0.25 and 0 before frames 0 to 5, so frames 0, 3 and 5 update.
bool AviViewUpdatePacer::Next()
{
    const bool update = m_due <= 0 || m_everyFrame;
    if (update)
        m_due += m_interval;
    m_due -= m_frameSeconds;
    return update;
}

int ProposeAviFrameRate(double estimated, bool truncate)
{
    if (!std::isfinite(estimated))
        return 1;
    const double rate = truncate ? std::trunc(estimated) : std::round(estimated);
    // Clamping before the cast keeps huge estimates within int: 0 gives 1 and 250 gives 100.
    return static_cast<int>(std::clamp(rate, 1.0, 100.0));
}

bool AviExportSource::ExportThermogram()
{
    if (!m_document)
        return false;
    ImageSequence* set = m_document->GetImageSequence();
    const int proposal = ProposeAviFrameRate(set ? set->EstimateFrameRate() : 0);
    const CString filter = TranslateText("S0006", "Avi Files") + "(*.avi)|*.avi||";
    CString path;
    int fps = 0;
    if (!SaveAviFileDialog(AfxGetMainWnd(), filter, proposal, path, fps))
        return false;
    CDialogClipImage options(0);
    if (options.DoModal() != IDOK)
        return false;
    AviExporterDrawerThermoPicture drawer(m_document, options.GetPlacement(), options.GetIncludeScale());
    SequencePalScaleFrontEnd* scale = m_document->GetSequencePalScaleFrontEnd();
    // The scale receives the address of a member of this object. The reset after the export has to
    // be reached, so an early return must not come between the two calls.
    if (scale)
        scale->SetSmoothingTimeSource(&m_time);
    const bool written = ExportSequenceToAvi(*this, drawer, path, fps);
    if (scale)
        scale->SetSmoothingTimeSource(nullptr);
    return written;
}

bool ExportSequenceToAvi(AviExportSource& source, AviExporterDrawer& drawer, const CString& path,
                         double framesPerSecond)
{
    ThermoDoc* document = source.GetDocument();
    // The negated comparison refuses NaN as well as zero and negative rates; the pacer and the
    // frame times divide by this value.
    if (!document || !(framesPerSecond > 0))
        return false;
    // Holding a reference keeps the image on display alive until it is shown again after the loop.
    const CRefcountPtr<CPreloadImage> shown = document->GetFramePreloadImage();
    CWaitCursor wait;
    // The first picture gives the video's size.
    HBITMAP first = drawer.DrawFrame();
    BITMAP size{};
    // GetObject copies the dimensions out, so the bitmap can be deleted before they are checked.
    // It pictures the frame on display, not frame 0, and serves only for its size.
    const bool measured = first && ::GetObject(first, sizeof(size), &size) != 0;
    if (first)
        ::DeleteObject(first);
    if (!measured || size.bmWidth < 1 || size.bmHeight < 1)
        return false;

    int error = 0;
    bool cancelled = false;
    {
        AVWriter writer(path, size.bmWidth, size.bmHeight, framesPerSecond);
        CWnd* main = AfxGetMainWnd();
        // RDW_UPDATENOW paints before the call returns instead of leaving it to the message loop,
        // which would have to wait for the export.
        if (main && main->GetSafeHwnd())
            main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        // A main window that is null or lacks this interface gives null; the export then runs
        // without progress and cannot be cancelled.
        auto* progress = dynamic_cast<IUserInfo*>(main);
        if (progress)
            progress->BeginProgress(TranslateText("S0005", "Exporting"), 0, 100);
        ImageSequence* set = document->GetImageSequence();
        const int count = set ? set->GetFrameCount() : 0;
        AviViewUpdatePacer pacer(framesPerSecond, ThermoDoc::GetUpdateRate() / 1000.0, drawer.NeedsViewUpdate());
        for (int i = 0; i < count && error == 0 && !cancelled; ++i)
        {
            // Computed from the index, not summed up, so the truncation to whole milliseconds does
            // not accumulate: at 30 frames a second, frames 1 and 2 get 33 and 66. It has to be
            // set before the frame is selected and drawn.
            source.GetTimeSource().SetTimeMs(static_cast<int64_t>(i * (1.0 / framesPerSecond) * 1000));
            // A frame that cannot be shown ends the video here: drawn anyway, the picture of the
            // frame before would stand in its place.
            const CRefcountPtr<CPreloadImage> wanted = set->GetFrame(i);
            // Next() counts frames, so it may be called only once in each pass. The last test
            // catches a selection that reports success while the document holds another image.
            if (!wanted || !document->SelectFramePlaying(i, pacer.Next() ? 1 : -1) ||
                document->GetFramePreloadImage() != wanted)
            {
                error = kAviErrorFrameNotShown;
                break;
            }
            HBITMAP frame = drawer.DrawFrame();
            // A null picture becomes an error code, which ends the loop just as a failed write
            // does.
            error = frame ? writer.WriteFrame(frame) : AVWriter::kErrorBitmap;
            if (frame)
                ::DeleteObject(frame);
            // A cancelled progress ends the video here: what was written stays, closed.
            if (progress && !progress->Progress(static_cast<double>(i * 100 / count)))
                cancelled = true;
        }
        const int closed = writer.Close();
        // The first error is the one reported; the code from Close counts only if the frames went
        // well.
        if (!error)
            error = closed;
        ShowFrameImageAgain(document, shown);
        // The loop stops short of 100 by itself: with 4 frames its last value is 75.
        if (progress)
            progress->SetProgress(100);
    }
    // A cancel that coincides with a write or close error falls through to the error message.
    if (cancelled && error == 0)
        return false;
    CString text;
    if (error == 0)
    {
        text.Format(TranslateText("QV001637", "Images were successfully exported to '%s'.").GetString(),
                    path.GetString());
        AfxMessageBox(text, MB_OK | MB_ICONINFORMATION);
        return true;
    }
    text.Format(TranslateText("QV001701", "Saving video to '%s' ended with error %d.").GetString(), path.GetString(),
                error);
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
    return false;
}

int AviFrameWidth(int width, int step)
{
    // A step of 0 or less would make the modulo invalid and leaves the width alone; a step of 1
    // adds nothing.
    return step > 0 ? width + width % step : width;
}

namespace
{
// A window's drawer as the drawer of the export: its pixels in a bitmap of the video's size.
class WindowVideoDrawer : public AviExporterDrawer
{
public:
    WindowVideoDrawer(ThermoDoc* document, IAviExporterDrawer* drawer, CSize size)
        : m_document(document), m_drawer(drawer), m_size(size)
    {
    }
    int NeedsViewUpdate() override { return 1; }
    HBITMAP DrawFrame() override
    {
        std::vector<uint32_t> pixels;
        // The copy below trusts the vector's length, so a count other than width times height is
        // refused before it can overrun the bitmap.
        if (!m_drawer->DrawFrame(m_document, m_size.cx, m_size.cy, pixels) ||
            pixels.size() != static_cast<size_t>(m_size.cx) * static_cast<size_t>(m_size.cy))
            return nullptr;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = m_size.cx;
        // A negative height makes the rows top-down, the order in which the drawer delivers them.
        info.bmiHeader.biHeight = -m_size.cy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap && bits)
            std::copy(pixels.begin(), pixels.end(), static_cast<uint32_t*>(bits));
        return bitmap;
    }

private:
    ThermoDoc* m_document;
    IAviExporterDrawer* m_drawer;
    CSize m_size;
};
} // namespace

bool ExportDrawerVideo(ThermoDoc* document, IAviExporterDrawer* drawer, const CString& path, CSize size,
                       bool truncateRate)
{
    if (!document || !drawer || size.cx < 1 || size.cy < 1)
        return false;
    ImageSequence* set = document->GetImageSequence();
    double fps = 0;
    if (!GetFrameRateUI(AfxGetMainWnd(), ProposeAviFrameRate(set ? set->EstimateFrameRate() : 0, truncateRate), fps))
        return false;
    AviExportSource source(document);
    // Both objects live on the stack and only borrow the document and the drawer, which the caller
    // must keep until the export returns.
    WindowVideoDrawer video(document, drawer, size);
    return ExportSequenceToAvi(source, video, path, fps);
}
} // namespace quarnet
