/*
 * Connects the library to real windows and fonts. A single install call hands the placement
 * functions, the window text and child-walking functions and a font backend to the setters of the
 * parts that use them. From then on EnsureWindowOnScreen reaches OnScreen, which picks a monitor
 * and leaves the move to InRect, while EnsureWindowInRect goes to InRect directly. The font
 * backend translates between the drawing layer's LOGFONTA and the library's own SystemLogFont.
 */
#include "basalt/WindowLayer.h"

#include "afx/Monitor.h"
#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/SystemFontManager.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "gdi/Gdi.h"
#include "gdi/GdiObject.h"

#include <cstring>
#include <mutex>

namespace quarnet
{
namespace
{
// ---- Placement ----

int InRect(HWND hwnd, const RECT& bounds)
{
    RECT r{};
    if (!::GetWindowRect(hwnd, &r))
        return 0;
    const RECT before = r;
    auto shift = [&r](LONG dx, LONG dy)
    {
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
    };
    // Right is corrected before left, and bottom before top, so for a window larger than the
    // bounds the left and top edges win and its caption stays reachable. With bounds 0 to 800, a
    // window from 100 to 1000 first moves to -100 to 800, then to 0 to 900.
    if (r.right > bounds.right)
        shift(bounds.right - r.right, 0);
    if (r.left < bounds.left)
        shift(bounds.left - r.left, 0);
    if (r.bottom > bounds.bottom)
        shift(0, bounds.bottom - r.bottom);
    if (r.top < bounds.top)
        shift(0, bounds.top - r.top);
    // A RECT is four LONGs without padding, so comparing bytes compares the coordinates. Equal
    // rectangles need no move, and SetWindowPos is not called.
    if (std::memcmp(&r, &before, sizeof r) == 0)
        return 1;
    POINT corner{r.left, r.top};
    // GetWindowRect gives screen coordinates, but SetWindowPos places a child relative to its
    // parent's client area, so the corner has to be converted first.
    if (::GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD)
    {
        const HWND parent = ::GetParent(hwnd);
        if (!parent)
            return 0;
        ::ScreenToClient(parent, &corner);
    }
    return ::SetWindowPos(hwnd, nullptr, corner.x, corner.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int OnScreen(HWND hwnd)
{
    // The reference: the top-level owner of the window (up through parents and owners); else the
    // main window of this thread; else the desktop.
    HWND reference = nullptr;
    // Each step overwrites the reference, so the last window reached, the topmost one, remains.
    // The comparison with hwnd ends the loop should the chain lead back to its start.
    for (HWND up = ::GetParent(hwnd); up && up != hwnd; up = ::GetParent(up))
        reference = up;
    if (!reference)
        if (CWnd* main = AfxGetMainWnd())
            reference = main->GetSafeHwnd();
    if (!reference)
        reference = ::GetDesktopWindow();
    // The monitor is that of the reference and not of the window itself, so a dialog left on
    // another screen is brought to its owner's. A reference outside every monitor falls back to
    // the primary one.
    const HMONITOR monitor = ::MonitorFromWindow(reference, MONITOR_DEFAULTTOPRIMARY);
    if (!monitor)
        return 0;
    MONITORINFO info{};
    // GetMonitorInfo requires the size to be filled in before the call.
    info.cbSize = sizeof info;
    if (!::GetMonitorInfo(monitor, &info))
        return 0;
    // The work area leaves out the taskbar and is in screen coordinates, as InRect expects.
    return InRect(hwnd, info.rcWork);
}

// ---- Translation ----

CString WindowText(CWnd* window)
{
    CString text;
    window->GetWindowText(text);
    return text;
}

void SetText(CWnd* window, const CString& text)
{
    window->SetWindowText(text.GetString());
}

CWnd* FirstChild(CWnd* window)
{
    // Starts a walk over the direct children that NextSibling continues; null means there are
    // none.
    return window->GetWindow(GW_CHILD);
}

CWnd* NextSibling(CWnd* window)
{
    return window->GetWindow(GW_HWNDNEXT);
}

// ---- Fonts ----

SystemLogFont FromLogFont(const LOGFONTA& lf)
{
    // Must carry the same fields as ToLogFont: one missing in either would be lost when a font
    // read by GetMessageFont is later passed to CreateFont.
    SystemLogFont f;
    f.height = lf.lfHeight;
    f.width = lf.lfWidth;
    f.escapement = lf.lfEscapement;
    f.orientation = lf.lfOrientation;
    f.weight = lf.lfWeight;
    f.italic = lf.lfItalic;
    f.underline = lf.lfUnderline;
    f.strikeOut = lf.lfStrikeOut;
    f.charSet = lf.lfCharSet;
    f.outPrecision = lf.lfOutPrecision;
    f.clipPrecision = lf.lfClipPrecision;
    f.quality = lf.lfQuality;
    f.pitchAndFamily = lf.lfPitchAndFamily;
    f.faceName = CString(lf.lfFaceName);
    return f;
}

LOGFONTA ToLogFont(const SystemLogFont& f)
{
    LOGFONTA lf{};
    lf.lfHeight = f.height;
    lf.lfWidth = f.width;
    lf.lfEscapement = f.escapement;
    lf.lfOrientation = f.orientation;
    lf.lfWeight = f.weight;
    lf.lfItalic = f.italic;
    lf.lfUnderline = f.underline;
    lf.lfStrikeOut = f.strikeOut;
    lf.lfCharSet = f.charSet;
    lf.lfOutPrecision = f.outPrecision;
    lf.lfClipPrecision = f.clipPrecision;
    lf.lfQuality = f.quality;
    lf.lfPitchAndFamily = f.pitchAndFamily;
    // Copies at most LF_FACESIZE - 1 characters; the structure was zeroed above, so even a face
    // name that is cut ends in a null.
    std::strncpy(lf.lfFaceName, f.faceName.GetString(), LF_FACESIZE - 1);
    return lf;
}

// The drawing layer's fonts. The message font is the layer's user-interface font; code pages map
// to the character sets Windows gives them (UTF-8 has none, so the message font's own stays).
class DrawingLayerFonts : public ISystemFontBackend
{
public:
    bool GetMessageFont(SystemLogFont& font) override
    {
        LOGFONTA lf{};
        // A stock object belongs to the system, so it is only read here and not deleted. GetObject
        // returns the number of bytes written; anything but the full structure counts as failure
        // and leaves font untouched.
        const HGDIOBJ stock = ::GetStockObject(DEFAULT_GUI_FONT);
        if (!stock || ::GetObject(stock, sizeof lf, &lf) != static_cast<int>(sizeof lf))
            return false;
        font = FromLogFont(lf);
        return true;
    }
    bool GetCharsetOfCodePage(UINT codePage, BYTE& charSet) override
    {
        static const struct
        {
            UINT codePage;
            BYTE charSet;
        } table[] = {
            {1252, ANSI_CHARSET},       {932, SHIFTJIS_CHARSET}, {949, HANGUL_CHARSET},   {936, GB2312_CHARSET},
            {950, CHINESEBIG5_CHARSET}, {1253, GREEK_CHARSET},   {1254, TURKISH_CHARSET}, {1255, HEBREW_CHARSET},
            {1256, ARABIC_CHARSET},     {1257, BALTIC_CHARSET},  {1251, RUSSIAN_CHARSET}, {874, THAI_CHARSET},
            {1250, EASTEUROPE_CHARSET},
        };
        // A code page that is not listed returns false and leaves charSet unchanged; 1251, for
        // example, gives RUSSIAN_CHARSET.
        for (const auto& entry : table)
            if (entry.codePage == codePage)
            {
                charSet = entry.charSet;
                return true;
            }
        return false;
    }
    bool GetOsVersion(DWORD&, DWORD&, DWORD&) override
    {
        return false; // not a Windows version: the current face is taken
    }
    CFont* CreateFont(const SystemLogFont& font) override
    {
        // The caller owns the returned font and gives it back through DeleteFont, which matches
        // this new. When the drawing layer refuses the description, the empty object is deleted
        // and null returned.
        auto* created = new CFont;
        const LOGFONTA lf = ToLogFont(font);
        if (!created->CreateFontIndirect(&lf))
        {
            delete created;
            return nullptr;
        }
        return created;
    }
    void DeleteFont(CFont* font) override { delete font; }
};
} // namespace

void InstallBasaltIntoWindowLayer()
{
    static std::once_flag once;
    // Later calls do nothing, and a call made at the same time on another thread waits until the
    // installation is complete. If the installation throws, the flag stays unset and the next call
    // tries again.
    std::call_once(once,
                   []
                   {
                       WindowPlacementHooks placement;
                       placement.ensureWindowOnScreen = &OnScreen;
                       placement.ensureWindowInRect = &InRect;
                       SetWindowPlacementHooks(placement);

                       WindowTranslationHooks translation;
                       translation.getWindowText = &WindowText;
                       translation.setWindowText = &SetText;
                       translation.getFirstChild = &FirstChild;
                       translation.getNextSibling = &NextSibling;
                       SetWindowTranslationHooks(translation);

                       // Lives until process exit, as the font manager that uses it.
                       static DrawingLayerFonts* fonts = new DrawingLayerFonts;
                       SetSystemFontBackend(fonts);
                   });
}
} // namespace quarnet
