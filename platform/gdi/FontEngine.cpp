// Fonts through Qt: the application object, the fonts that stand in for the Windows ones,
// metrics and rendering of one-line texts as coverage.
#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtGui/QFontMetrics>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTransform>
#include <QtWidgets/QApplication>

#include "gdi/detail/FontEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_map>

namespace quarnet::gdi::detail
{
namespace
{

// Turns a LOGFONTA into a Qt font, measures it, and draws a line of text into an 8-bit coverage
// mask clipped to a rectangle. Measuring and drawing both go through Entry, which first needs
// TextReady to succeed and then builds or finds the cached font, so a text is drawn with the same
// QFont it was measured with. Text widths and upright text coverage have caches of their own,
// keyed by the font's bytes plus the text. Each cache has its own mutex, no two of these mutexes
// are held at once, and a full cache is emptied whole.
std::mutex g_appMutex;
std::once_flag g_fontsOnce;

// On Linux the first thread's kernel thread id equals the process id, so comparing the two needs
// nothing recorded at startup.
bool OnMainThread()
{
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}

// Runs once, from TextReady, after the application object exists, because QFontDatabase needs it.
// A file that cannot be read is skipped, and Qt then substitutes some other font for that family.
void RegisterStandInFonts()
{
    // Debian's fonts-wine carries fonts metric-compatible with Tahoma and MS Sans Serif (the
    // face behind "MS Shell Dlg"); the Liberation fonts come through fontconfig.
    static const char* const files[] = {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf",
                                        "/usr/share/wine/fonts/ms_sans_serif.ttf"};
    for (const char* file : files)
        if (access(file, R_OK) == 0)
            QFontDatabase::addApplicationFont(QString::fromUtf8(file));
}

// The font with its metrics in pixels, worked out once so that a cache hit asks Qt for none of
// them. pixelSize is the em size finally chosen, which MeasureFont needs for the internal leading.
struct FontEntry
{
    QFont font;
    int ascent = 0;
    int descent = 0;
    int leading = 0;
    int averageWidth = 0;
    int maxWidth = 0;
    int pixelSize = 0;
    bool fixedPitch = false;
};

std::mutex g_cacheMutex;
std::map<std::string, FontEntry>& Cache()
{
    // Allocated and never deleted, so the map stays usable by code that still runs while static
    // objects are destroyed at exit.
    static auto* cache = new std::map<std::string, FontEntry>;
    return *cache;
}

constexpr int kMaxPixelSize = 4096;

// Called by Entry with g_cacheMutex held and the application object ready. The order matters: the
// pixel size must be settled before the width can be turned into a stretch, and the final metrics
// are read after both.
FontEntry MakeEntry(const LOGFONTA& lf)
{
    FontEntry e;
    QFont f(QString::fromUtf8(FamilyForFace(lf.lfFaceName, lf.lfPitchAndFamily)));
    f.setStyleStrategy(lf.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias : QFont::PreferDefault);
    // Zero (FW_DONTCARE) and negative weights become 400; others are held to 1..1000, the range Qt
    // accepts for a weight.
    const int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp<int>(lf.lfWeight, 1, 1000);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(lf.lfItalic != 0);
    f.setUnderline(lf.lfUnderline != 0);
    f.setStrikeOut(lf.lfStrikeOut != 0);
    f.setKerning(false);
    int pixel;
    // A negative height is the em size itself, so -13 gives 13 pixels. INT32_MIN has no positive
    // counterpart and negating it would overflow, hence its own case.
    if (lf.lfHeight < 0)
        pixel = lf.lfHeight == INT32_MIN ? kMaxPixelSize : -lf.lfHeight;
    else
    {
        // A positive height is the cell height (ascent + descent).
        const int cell = lf.lfHeight == 0 ? 16 : lf.lfHeight;
        // Qt sizes fonts by em, so the ratio of cell to em is measured on a copy at 100 pixels and
        // scaled. With a reference cell of 115, a requested cell of 16 gives 16 * 100 / 115 =
        // 13.9, rounded to 14 pixels.
        QFont ref = f;
        ref.setPixelSize(100);
        const QFontMetricsF rm(ref);
        const double refCell = rm.ascent() + rm.descent();
        pixel = refCell > 0 ? static_cast<int>(std::lround(cell * 100.0 / refCell)) : cell;
    }
    pixel = std::clamp(pixel, 1, kMaxPixelSize);
    f.setPixelSize(pixel);
    // lfWidth asks for an average character width, while Qt takes a percentage of the normal one:
    // a natural average of 7 and a request of 14 give a stretch of 200. Zero or less leaves the
    // natural width.
    if (lf.lfWidth > 0)
    {
        const QFontMetrics m(f);
        const int average = m.averageCharWidth();
        if (average > 0)
            f.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * lf.lfWidth / average)), 1, 4000));
    }
    // A second set of metrics, because the one above describes the font before stretching.
    const QFontMetrics m(f);
    e.font = f;
    e.ascent = m.ascent();
    e.descent = m.descent();
    e.leading = std::max(0, m.leading());
    e.averageWidth = m.averageCharWidth();
    e.maxWidth = m.maxWidth();
    e.pixelSize = pixel;
    // QFontInfo describes the font Qt actually matched, whereas QFont would only repeat what was
    // asked for.
    e.fixedPitch = QFontInfo(f).fixedPitch();
    return e;
}

// The font's entry; keyOut, when given, receives the key the entry is kept under (of a fixed length).
bool Entry(const LOGFONTA& lf, FontEntry& out, std::string* keyOut = nullptr)
{
    if (!TextReady())
        return false;
    // The raw bytes of the record serve as the key, so bytes after the name's terminator must not
    // count. The copy is terminated by force, which also bounds strlen, and its tail is zeroed;
    // two records that differ only in leftovers there then share one entry.
    LOGFONTA key = lf;
    key.lfFaceName[LF_FACESIZE - 1] = '\0';
    const size_t faceLength = std::strlen(key.lfFaceName);
    std::memset(key.lfFaceName + faceLength, 0, LF_FACESIZE - faceLength);
    const std::string k(reinterpret_cast<const char*>(&key), sizeof(key));
    if (keyOut)
        *keyOut = k;
    // Held while MakeEntry runs too, so two threads asking for the same new font build it once.
    std::lock_guard lock(g_cacheMutex);
    auto& cache = Cache();
    auto it = cache.find(k);
    if (it == cache.end())
    {
        if (cache.size() > 512)
            cache.clear();
        it = cache.emplace(k, MakeEntry(key)).first;
    }
    // Copied out under the lock: a reference into the map would dangle once another call clears
    // it.
    out = it->second;
    return true;
}

} // namespace

// Makes the QApplication on first use if the program has none, and is cheap to call again. Returns
// false on another thread while no application exists, and when the existing one is a plain
// QCoreApplication, which has no font support.
bool TextReady()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
    {
        if (!OnMainThread())
        {
            static std::once_flag warned;
            std::call_once(
                warned,
                []
                {
                    std::fprintf(stderr, "quarnet: text needs the application object, which is made on the main thread "
                                         "first; text requested on another thread before that is not drawn\n");
                });
            return false;
        }
        std::lock_guard lock(g_appMutex);
        // Looked up again under the lock, since another caller may have made the application
        // between the first look and here.
        app = QCoreApplication::instance();
        if (!app)
        {
            // QApplication keeps references to argc and argv for its whole life, so these must be
            // static.
            static int argc = 1;
            static char name[] = "quarnet";
            static char platformOption[] = "-platform";
            static char offscreen[] = "offscreen";
            static char* argv[] = {name, platformOption, offscreen, nullptr};
            const char* platform = std::getenv("QT_QPA_PLATFORM");
            const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
            // With neither a chosen platform nor a display, raising argc from 1 to 3 exposes the
            // two "-platform offscreen" arguments. Otherwise Qt sees only the program name and
            // picks its platform itself.
            if ((!platform || !*platform) && !display)
                argc = 3;
            // Lives as long as the process: destroying it during exit would outlive its users.
            app = new QApplication(argc, argv);
        }
    }
    if (!qobject_cast<QGuiApplication*>(app))
        return false;
    std::call_once(g_fontsOnce, RegisterStandInFonts);
    return true;
}

// Named faces are looked up without regard to case, and an unlisted name is returned as it came,
// so the result may be the caller's own pointer and lives no longer than that buffer. Without a
// name the family bits decide before the pitch: 0x31 gives the mono family, but 0x11 (roman,
// fixed) gives the serif one.
const char* FamilyForFace(const char* faceName, BYTE pitchAndFamily)
{
    static const struct
    {
        const char* face;
        const char* family;
    } table[] = {
        {"Arial", "Liberation Sans"},       {"Times New Roman", "Liberation Serif"},
        {"Courier New", "Liberation Mono"}, {"Tahoma", "Tahoma"},
        {"MS Shell Dlg", "MS Sans Serif"},  {"MS Shell Dlg 2", "Tahoma"},
        {"MS Sans Serif", "MS Sans Serif"}, {"Microsoft Sans Serif", "MS Sans Serif"},
    };
    if (faceName && *faceName)
    {
        for (const auto& row : table)
            if (strcasecmp(row.face, faceName) == 0)
                return row.family;
        return faceName;
    }
    const int family = pitchAndFamily & 0xF0;
    if (family == FF_ROMAN)
        return "Liberation Serif";
    if (family == FF_MODERN || (pitchAndFamily & 0x03) == FIXED_PITCH)
        return "Liberation Mono";
    return "Liberation Sans";
}

bool FamilyInstalled(const char* faceName)
{
    if (!faceName || !*faceName || !TextReady())
        return false;
    return QFontDatabase::hasFamily(QString::fromUtf8(FamilyForFace(faceName, 0)));
}

bool MeasureFont(const LOGFONTA& font, TEXTMETRICA& tm)
{
    FontEntry e;
    if (!Entry(font, e))
        return false;
    tm = TEXTMETRICA{};
    tm.tmAscent = e.ascent;
    tm.tmDescent = e.descent;
    tm.tmHeight = e.ascent + e.descent;
    // The part of the cell beyond the em: ascent 15 and descent 4 with a 16 pixel em leave 19 - 16
    // = 3. Never negative, even for a font whose cell is smaller than its em.
    tm.tmInternalLeading = std::max(0, tm.tmHeight - e.pixelSize);
    tm.tmExternalLeading = e.leading;
    tm.tmAveCharWidth = e.averageWidth;
    tm.tmMaxCharWidth = e.maxWidth;
    tm.tmWeight = font.lfWeight <= 0 ? FW_NORMAL : font.lfWeight;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = font.lfItalic ? 1 : 0;
    tm.tmUnderlined = font.lfUnderline ? 1 : 0;
    tm.tmStruckOut = font.lfStrikeOut ? 1 : 0;
    // As on Windows, the "fixed pitch" bit marks a variable-pitch font.
    tm.tmPitchAndFamily = static_cast<BYTE>((e.fixedPitch ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                                            (font.lfPitchAndFamily & 0xF0));
    tm.tmCharSet = font.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : font.lfCharSet;
    return true;
}

// Widths of the texts measured so far, under the font's key followed by the text: layouts and
// paints measure the same captions over and over, and shaping a text is the dear part of it.
constexpr size_t kMaxWidthsKept = 8192;
// In bytes, not characters. Longer texts are measured or drawn afresh each time, which bounds the
// size of the keys in both text caches.
constexpr size_t kMaxTextKept = 256;
std::mutex g_widthMutex;
std::unordered_map<std::string, int>& Widths()
{
    static auto* widths = new std::unordered_map<std::string, int>;
    return *widths;
}

// The height comes from the font alone, so an empty text still reports a full line with width 0.
// On failure size is left untouched.
bool MeasureText(const LOGFONTA& font, std::string_view text, SIZE& size)
{
    FontEntry e;
    std::string key;
    if (!Entry(font, e, &key))
        return false;
    size.cy = e.ascent + e.descent;
    if (text.empty())
    {
        size.cx = 0;
        return true;
    }
    const bool keep = text.size() <= kMaxTextKept;
    if (keep)
    {
        // The font part has a fixed length, so font and text cannot run into each other and make
        // two different pairs look alike.
        key.append(text);
        std::lock_guard lock(g_widthMutex);
        const auto& widths = Widths();
        if (const auto it = widths.find(key); it != widths.end())
        {
            size.cx = it->second;
            return true;
        }
    }
    // Measured with no lock held, so a slow text does not hold up others. Two threads may measure
    // the same text at once; emplace then keeps the first result, and both are equal.
    const QFontMetrics m(e.font);
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    size.cx = s.isEmpty() ? 0 : m.horizontalAdvance(s);
    if (keep)
    {
        std::lock_guard lock(g_widthMutex);
        auto& widths = Widths();
        if (widths.size() >= kMaxWidthsKept)
            widths.clear();
        widths.emplace(std::move(key), static_cast<int>(size.cx));
    }
    return true;
}

namespace
{
// Draws without the ink cache. Works out the box the ink can reach, cuts it to limit, and renders
// just that part. Returns false with out unchanged when there is nothing to draw or the area is
// too large.
bool RenderTextDirect(const LOGFONTA& font, std::string_view text, int x, int baseline, int pivotX, int pivotY,
                      const RECT& limit, CoverageMask& out)
{
    FontEntry e;
    if (!Entry(font, e) || text.empty())
        return false;
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QFontMetrics m(e.font);
    // Ink may reach beyond the advance (italics, overhangs): take both, with a margin.
    QRect box = m.boundingRect(s).translated(x, baseline);
    box = box.united(QRect(x, baseline - e.ascent, std::max(1, m.horizontalAdvance(s)), e.ascent + e.descent));
    box.adjust(-2, -2, 2, 2);
    QTransform rotation;
    const double angle = font.lfEscapement / 10.0;
    if (font.lfEscapement != 0)
    {
        // The last call applies to points first: the pivot moves to the origin, the turn happens,
        // and the pivot moves back. Escapement counts counter-clockwise but Qt's positive angles
        // turn clockwise with y pointing down, hence the minus: 900 becomes rotate(-90) and the
        // text runs upwards.
        rotation.translate(pivotX, pivotY);
        rotation.rotate(-angle);
        rotation.translate(-pivotX, -pivotY);
        box = rotation.mapRect(box).adjusted(-1, -1, 1, 1);
    }
    // QRect's right() and bottom() are the last pixels inside, while RECT's are one past the end,
    // hence the + 1.
    const RECT b{std::max<LONG>(box.left(), limit.left), std::max<LONG>(box.top(), limit.top),
                 std::min<LONG>(box.right() + 1, limit.right), std::min<LONG>(box.bottom() + 1, limit.bottom)};
    if (b.left >= b.right || b.top >= b.bottom)
        return false;
    const int w = b.right - b.left;
    const int h = b.bottom - b.top;
    // At most 2^28 pixels, such as 16384 by 16384; the product is taken in 64 bits so that it
    // cannot overflow first.
    if (static_cast<int64_t>(w) * h > (int64_t{1} << 28))
        return false;
    QImage image(w, h, QImage::Format_Alpha8);
    if (image.isNull())
        return false;
    // A new QImage holds uninitialised memory, and pixels the text does not touch must read as
    // zero coverage.
    image.fill(0);
    {
        // In a block of its own so that painting has ended before the rows are read below.
        QPainter p(&image);
        p.setFont(e.font);
        p.setPen(QColor(0, 0, 0, 255));
        // Puts the image's corner at b, so the text is still drawn in the caller's coordinates.
        // The rotation is combined after this and thus acts on points before the shift.
        p.translate(-b.left, -b.top);
        if (font.lfEscapement != 0)
            p.setTransform(rotation, true);
        p.drawText(QPointF(x, baseline), s);
    }
    out.bounds = b;
    out.stride = w;
    out.coverage.resize(static_cast<size_t>(w) * h);
    // Qt pads scan lines to 4 bytes, so a width of 5 takes 8 per row; copying row by row gives the
    // packed stride that out declares.
    for (int y = 0; y < h; ++y)
        std::memcpy(out.coverage.data() + static_cast<size_t>(y) * w, image.constScanLine(y), static_cast<size_t>(w));
    return true;
}

// Upright texts drawn so far, each as its whole coverage with the pen at (0, 0), under the font's
// key followed by the text: labels, captions and scale values are drawn again on every paint, and
// the text at (x, baseline) is the same coverage moved by whole pixels.
constexpr size_t kMaxInksKept = 2048;
constexpr int64_t kMaxInkPixels = int64_t{1} << 18;
std::mutex g_inkMutex;
std::unordered_map<std::string, std::shared_ptr<const CoverageMask>>& Inks()
{
    static auto* inks = new std::unordered_map<std::string, std::shared_ptr<const CoverageMask>>;
    return *inks;
}
} // namespace

// Upright short texts are rendered once at the origin and then copied to their place. Rotated,
// empty and overlong ones go straight to RenderTextDirect.
bool RenderText(const LOGFONTA& font, std::string_view text, int x, int baseline, int pivotX, int pivotY,
                const RECT& limit, CoverageMask& out)
{
    if (font.lfEscapement != 0 || text.empty() || text.size() > kMaxTextKept)
        return RenderTextDirect(font, text, x, baseline, pivotX, pivotY, limit, out);
    FontEntry e;
    std::string key;
    if (!Entry(font, e, &key))
        return false;
    key.append(text);
    // Shared ownership lets the copying below run without the lock: the mask stays alive even if
    // another thread empties the cache meanwhile.
    std::shared_ptr<const CoverageMask> ink;
    {
        std::lock_guard lock(g_inkMutex);
        const auto& inks = Inks();
        if (const auto it = inks.find(key); it != inks.end())
            ink = it->second;
    }
    if (!ink)
    {
        // A limit this wide keeps the cached coverage from being cut by the clipping of whichever
        // caller came first.
        constexpr LONG kFar = LONG{1} << 24;
        auto whole = std::make_shared<CoverageMask>();
        // The whole text can be too large to render where the visible part is not, so a failure
        // here is tried again with the caller's own limit.
        if (!RenderTextDirect(font, text, 0, 0, 0, 0, RECT{-kFar, -kFar, kFar, kFar}, *whole))
            return RenderTextDirect(font, text, x, baseline, pivotX, pivotY, limit, out);
        const RECT& wb = whole->bounds;
        // Big inks, above 2^18 pixels (1024 by 256 still fits), are not kept; only the part within
        // limit is drawn for them.
        if (static_cast<int64_t>(wb.right - wb.left) * (wb.bottom - wb.top) > kMaxInkPixels)
            return RenderTextDirect(font, text, x, baseline, pivotX, pivotY, limit, out);
        ink = whole;
        std::lock_guard lock(g_inkMutex);
        auto& inks = Inks();
        if (inks.size() >= kMaxInksKept)
            inks.clear();
        inks.emplace(std::move(key), ink);
    }
    const RECT& ib = ink->bounds;
    const RECT b{std::max<LONG>(ib.left + x, limit.left), std::max<LONG>(ib.top + baseline, limit.top),
                 std::min<LONG>(ib.right + x, limit.right), std::min<LONG>(ib.bottom + baseline, limit.bottom)};
    if (b.left >= b.right || b.top >= b.bottom)
        return false;
    const int w = b.right - b.left;
    const int h = b.bottom - b.top;
    out.bounds = b;
    out.stride = w;
    out.coverage.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
    {
        // Turns the clipped corner back into the ink's own coordinates. With ib.left = -2, x = 10
        // and b.left = 12, the copy starts at column 12 - 10 + 2 = 4; with ib.top = -14, baseline
        // = 20 and b.top = 8, at row 2.
        const size_t from = static_cast<size_t>(b.top - baseline - ib.top + y) * static_cast<size_t>(ink->stride) +
                            static_cast<size_t>(b.left - x - ib.left);
        std::memcpy(out.coverage.data() + static_cast<size_t>(y) * w, ink->coverage.data() + from,
                    static_cast<size_t>(w));
    }
    return true;
}

} // namespace quarnet::gdi::detail
