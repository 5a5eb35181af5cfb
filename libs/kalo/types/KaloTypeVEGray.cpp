/*
 * Turns an ordinary picture into a thermogram and converts its brightness values to temperatures
 * and back. A path load opens the picture through GDI+, shrinks it if needed, fills the raw pixels
 * and settles the two ends of a linear scale, which come from the remembered answers, from a
 * dialog or from the pseudo-scale. Every conversion then derives its factors from the thermogram's
 * full range and raw range, so both must be set before one is called. Whole-image conversion uses
 * cached tables, single values are computed directly. The answers and the tables have one lock
 * each, as loads and conversions may run on several threads.
 */
#include "kalo/types/KaloTypeVEGray.h"

#include "afx/Messages.h"
#include "afx/Wnd.h"
#include "basalt/OleDate.h"
#include "basalt/WideText.h"
#include "gdi/GdiPlus.h"
#include "kalo/core/ConversionTableCache.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/DialogGray2Temp.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloException.h"
#include "win/Error.h"
#include "win/Parallel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <strings.h>

namespace quarnet
{

using namespace Gdiplus;

int CKaloTypeVEGray::m_bEnableFakeTemperature = 0;

namespace
{

// The full range of a picture without real temperatures. It is tied to the picture's own darkest
// and brightest pixel, so equal colours in two pictures can get different values.
constexpr double kPseudoLow = 1000;
constexpr double kPseudoHigh = 8000;

// The four numbers of the linear mapping, with the guards that keep it finite.
struct Mapping
{
    // A temperature is (raw - r0) * dT / dr + low, and the reverse conversion divides by dT, so
    // neither dT nor dr may be zero.
    double low;
    double dT;
    double r0;
    double dr;
};

Mapping MappingOf(double fullMin, double fullMax, WORD rawMin, WORD rawMax)
{
    // A range of one unit or less is taken as one unit wide, and a raw span of 0 or 1 counts as 1.
    // A picture of a single colour therefore converts to the low end instead of dividing by zero.
    // For example, raw 16384 (black) to 49024 (white) over 1000 to 8000 gives dr = 32640 and dT =
    // 7000, so raw 32704 becomes 16320 * 7000 / 32640 + 1000 = 4500.
    const double span = fullMax - fullMin;
    const WORD rawSpan = static_cast<WORD>(rawMax - rawMin);
    return {fullMin, span > 1 ? span : 1.0, static_cast<double>(rawMin), rawSpan >= 2 ? double(rawSpan) : 1.0};
}

Mapping MappingOf(const CThermo* thermo)
{
    return MappingOf(thermo->m_fullMin, thermo->m_fullMax, thermo->m_rawMin, thermo->m_rawMax);
}

double Identity(const CThermo*, const double* value)
{
    return *value;
}

double SignalToTemperature(const CThermo* thermo, const double* value)
{
    return GrayRawToTemperature(thermo, *value);
}

double TemperatureToSignal(const CThermo* thermo, const double* value)
{
    return GrayTemperatureToRaw(thermo, *value);
}

// Owns a GDI+ image for the length of a load.
struct ImageHolder
{
    // Starts null and is disposed on scope exit, so an exception thrown half-way through a load
    // leaks no image.
    GpImage* image = nullptr;
    ~ImageHolder()
    {
        if (image)
            GdipDisposeImage(image);
    }
};

bool IsMainThread()
{
    // Relies on the first thread of a process having the process's own id, as on Linux.
    return GetCurrentThreadId() == GetCurrentProcessId();
}

} // namespace

double GrayRawToTemperature(const CThermo* thermo, double signal)
{
    const Mapping m = MappingOf(thermo);
    // Rounded and clamped to 0 .. 65535 first, so a fractional or outlying signal gives the
    // temperature of a value that a pixel can hold, as the tables do. The negated test also sends
    // a NaN to 0.
    double r = std::round(signal);
    if (!(r > 0))
        r = 0;
    else if (r > 65534)
        r = 65535;
    return (r - m.r0) * m.dT / m.dr + m.low;
}

double GrayTemperatureToRaw(const CThermo* thermo, double temperature)
{
    const Mapping m = MappingOf(thermo);
    // Neither rounded nor clamped: a temperature outside the full range gives a signal beyond the
    // raw range, possibly a negative one. Converting back rounds, so a round trip can move by up
    // to half a raw step.
    return (temperature - m.low) * m.dr / m.dT + m.r0;
}

bool CKaloTypeVEGray::CaseLess::operator()(const CString& a, const CString& b) const
{
    // Paths that differ only in the case of ASCII letters share one remembered answer.
    return strcasecmp(a.GetString(), b.GetString()) < 0;
}

bool CKaloTypeVEGray::TableKey::operator<(const TableKey& o) const
{
    // Compares field by field, the first difference deciding, which gives the map a strict order.
    // The doubles are compared exactly, so the slightest change of a range leads to a table of its
    // own.
    if (fullMin != o.fullMin)
        return fullMin < o.fullMin;
    if (fullMax != o.fullMax)
        return fullMax < o.fullMax;
    if (rawMin != o.rawMin)
        return rawMin < o.rawMin;
    return rawMax < o.rawMax;
}

CKaloTypeVEGray::CKaloTypeVEGray() : CKaloType(1000) {}

CKaloTypeVEGray::~CKaloTypeVEGray() = default;

// Decides by the first two bytes: "BM" for BMP, FF D8 for JPEG, "II" for little-endian TIFF. In
// mode 0 the name must also end in ".gs", in any case, so ordinary pictures are not claimed there.
// Other modes look at the content alone. A file that is too short or raises an exception is
// reported as not recognised.
ECameraId CKaloTypeVEGray::IsThermoPicture(CFile& file, int mode)
{
    try
    {
        if (mode == 0)
        {
            const CString path = file.GetFilePath();
            const int n = path.GetLength();
            // The length is tested first because the pointer arithmetic would otherwise start
            // before the string.
            if (n < 3 || strcasecmp(path.GetString() + n - 3, ".gs") != 0)
                return kNoCamera;
        }
        BYTE head[2] = {};
        if (file.Read(head, 2) != 2)
            return kNoCamera;
        if ((head[0] == 'B' && head[1] == 'M') || (head[0] == 0xFF && head[1] == 0xD8) ||
            (head[0] == 'I' && head[1] == 'I'))
            return kCameraGrayScale;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return kNoCamera;
}

void CKaloTypeVEGray::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(kCameraGrayScale);
    if (defaultCamera)
        *defaultCamera = kCameraGrayScale;
}

std::pair<double, double> CKaloTypeVEGray::ObtainMapping(const CString& path, void*)
{
    // {0, 0} stands for "not answered yet". It is distinct from {1, 0}, which records that the
    // user declined and keeps the question from coming back.
    std::pair<double, double> entry{0, 0};
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(m_mappingLock);
        if (auto it = m_mappings.find(path); it != m_mappings.end())
        {
            entry = it->second;
            known = true;
        }
    }
    // Loads on other threads (thumbnails, previews) never prompt and never remember: a file not
    // answered yet takes the pseudo-scale for this load only.
    if (!IsMainThread())
        return entry;
    const bool unanswered = entry.first == 0 && entry.second == 0;
    // A negative key state means Shift is held down, which asks again even for a file that has an
    // answer.
    if (!unanswered && GetKeyState(VK_SHIFT) >= 0)
        return entry;
    if (!known)
    {
        std::lock_guard<std::mutex> lock(m_mappingLock);
        // Puts in the {0, 0} placeholder. It still counts as unanswered, and emplace leaves an
        // entry that another load added in the meantime as it is.
        m_mappings.emplace(path, entry);
    }
    // The lock is not held while the dialog runs: another load may go on meanwhile.
    CDialogGray2Temp dialog;
    // Anything but OK becomes {1, 0}. Its high end is below its low end, so the load falls back to
    // the pseudo-scale.
    entry = dialog.DoModal() == IDOK ? std::make_pair(dialog.m_low, dialog.m_high) : std::make_pair(1.0, 0.0);
    std::lock_guard<std::mutex> lock(m_mappingLock);
    m_mappings[path] = entry;
    return entry;
}

bool CKaloTypeVEGray::GetCachedMapping(const CString& path, double* low, double* high) const
{
    // The outputs are written only when the path is found. While the dialog for a path is open,
    // the pair found can be the {0, 0} placeholder.
    std::lock_guard<std::mutex> lock(m_mappingLock);
    const auto it = m_mappings.find(path);
    if (it == m_mappings.end())
        return false;
    *low = it->second.first;
    *high = it->second.second;
    return true;
}

// Failures inside arrive as exceptions and end in one place, where the pixels are freed, the last
// error is set and FALSE is returned. Without lfPixels the size and ranges are still filled in,
// but no pixels are read and no dialog appears.
BOOL CKaloTypeVEGray::Load(CThermo* thermo, const CString& path, unsigned flags)
{
    if (!thermo)
        return FALSE;
    try
    {
        std::u16string wide;
        Utf8ToWide(path.GetString(), wide);
        ImageHolder picture;
        if (GdipLoadImageFromFile(wide.c_str(), &picture.image) != Gdiplus::Ok || !picture.image)
            AfxThrowArchiveException(CArchiveException::genericException, path.GetString());
        UINT w = 0, h = 0;
        GdipGetImageWidth(picture.image, &w);
        GdipGetImageHeight(picture.image, &h);
        int64_t ww = w, wh = h;
        // Widened to 64 bits before multiplying, since two large 32-bit sides could overflow.
        const int64_t pixels = int64_t{w} * h;
        if (pixels > kMaxPixels)
        {
            // Both sides shrink by the same factor, so the product meets the limit and the
            // proportions stay. A picture of 960 x 960 has 921600 pixels, f = sqrt(230400 /
            // 921600) = 0.5, and 480 x 480 results. Truncation can bring the short side of a very
            // thin picture to 0, which is refused below.
            const double f = std::sqrt(double(kMaxPixels) / double(pixels));
            const int64_t sw = static_cast<int64_t>(w * f), sh = static_cast<int64_t>(h * f);
            if (sw * sh < pixels)
            {
                ww = sw;
                wh = sh;
            }
        }
        // The working picture. Drawing needs a bitmap GDI+ can draw into, so a scaled picture is
        // drawn into 32-bit colour whatever the file's format (indexed and grey formats cannot be
        // drawn into, which would leave a grey-scale picture black).
        ImageHolder scaled;
        // Only borrowed: the picture or the scaled bitmap behind it belongs to one of the two
        // holders.
        GpBitmap* work = static_cast<GpBitmap*>(picture.image);
        if (ww != int64_t{w} || wh != int64_t{h})
        {
            GpBitmap* made = nullptr;
            if (ww < 1 || wh < 1 ||
                GdipCreateBitmapFromScan0(static_cast<INT>(ww), static_cast<INT>(wh), 0, PixelFormat32bppARGB, nullptr,
                                          &made) != Gdiplus::Ok)
                AfxThrowArchiveException(CArchiveException::genericException, path.GetString());
            // Handed to the holder at once, so that any later throw disposes of it.
            scaled.image = made;
            GpGraphics* graphics = nullptr;
            if (GdipGetImageGraphicsContext(made, &graphics) == Gdiplus::Ok)
            {
                GdipDrawImageRectI(graphics, picture.image, 0, 0, static_cast<INT>(ww), static_cast<INT>(wh));
                GdipDeleteGraphics(graphics);
            }
            work = made;
        }

        if (IKaloAllocator* allocator = thermo->m_allocator)
            allocator->Free(thermo->m_raw);
        // Cleared straight after the free, because the failure path at the end frees m_raw again.
        thermo->m_raw = nullptr;
        thermo->ResetHistograms();
        thermo->m_A[0] = thermo->m_A[1] = 0.0f;
        std::pair<double, double> mapping{0, 0};
        if (m_bEnableFakeTemperature)
        {
            // Only a load with pixels may prompt. A load of the header alone takes an answer that
            // is already there.
            if (flags & CKalo::lfPixels)
                mapping = ObtainMapping(path, work);
            else
            {
                double low = 0, high = 0;
                if (GetCachedMapping(path, &low, &high))
                    mapping = {low, high};
            }
        }
        thermo->m_A[0] = static_cast<float>(mapping.first);
        thermo->m_A[1] = static_cast<float>(mapping.second);
        // Both {0, 0} and {1, 0} fail this test and get the unit "L".
        const CString unit = mapping.second > mapping.first ? CurrentTemperatureUnit().GetSymbol(0) : CString("L");
        CopyTextField(unit.GetString(), thermo->m_unit, CThermo::kUnitSize);

        // Filling the thermogram from the working picture.
        thermo->m_typeId = kTypeGrayScale;
        thermo->m_cameraId = kCameraGrayScale;
        // Starts from nothing, so flags of an earlier use of the thermogram do not survive. Each
        // group filled below sets its own bit.
        thermo->m_presence = 0;
        thermo->m_valueFlags = 0;
        thermo->m_width = static_cast<int32_t>(ww);
        thermo->m_height = static_cast<int32_t>(wh);
        if (ww == 0 || wh == 0)
            AfxThrowArchiveException(CArchiveException::genericException, "");
        if (thermo->m_A[1] > thermo->m_A[0])
            thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
        if (flags & CKalo::lfPixels)
        {
            if (!thermo->AllocRawData())
                AfxThrowMemoryException();
            // Raw rows may be wider than the image, so they are addressed by this stride and not
            // by m_width.
            const int stride = thermo->RawDataWidth();
            Gdiplus::BitmapData data{};
            const Gdiplus::Rect all(0, 0, static_cast<INT>(ww), static_cast<INT>(wh));
            // GDI+ converts to 32-bit colour while locking, so the loop below handles a single
            // pixel layout whatever the file's format.
            const bool locked =
                GdipBitmapLockBits(work, &all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) == Gdiplus::Ok;
            // Starts inverted, so that the first pixel sets both ends.
            WORD lo = 0xFFFF, hi = 0;
            for (int y = 0; y < thermo->m_height; ++y)
            {
                // Stride is signed, hence the signed offset: the rows of a bottom-up bitmap run
                // backwards in memory.
                const BYTE* row =
                    locked ? static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride : nullptr;
                for (int x = 0; x < thermo->m_width; ++x)
                {
                    // BGRA in memory; a picture that cannot be read counts as opaque black.
                    const WORD v = row ? GrayRaw(row[4 * x + 2], row[4 * x + 1], row[4 * x]) : GrayRaw(0, 0, 0);
                    thermo->m_raw[static_cast<size_t>(y) * stride + x] = v;
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            }
            if (locked)
                GdipBitmapUnlockBits(work, &data);
            thermo->m_rawMin = lo;
            thermo->m_rawMax = hi;
        }
        else
        {
            // With no pixels to measure, the whole range of a raw value stands in.
            thermo->m_rawMin = 0;
            thermo->m_rawMax = 65535;
        }
        thermo->m_presence |= CThermo::pfRawMinMax;
        thermo->m_emissivity = 1.0;
        thermo->m_ambient = 20.0;
        if (thermo->m_A[0] < thermo->m_A[1])
        {
            thermo->m_fullMin = thermo->m_A[0];
            thermo->m_fullMax = thermo->m_A[1];
        }
        else
        {
            thermo->m_fullMin = kPseudoLow;
            thermo->m_fullMax = kPseudoHigh;
        }
        const double margin = (double(thermo->m_rawMin) + thermo->m_rawMax) * 0.05;
        thermo->m_displayMin = thermo->m_rawMin - margin;
        thermo->m_displayMax = thermo->m_rawMax + margin;
        // Must follow the raw range and the full range, because the conversion reads both from the
        // thermogram. It also clamps, so display ends outside 0 .. 65535 give the temperature at
        // the limit.
        thermo->m_currentMin = GrayRawToTemperature(thermo, thermo->m_displayMin);
        thermo->m_currentMax = GrayRawToTemperature(thermo, thermo->m_displayMax);
        thermo->m_presence |= CThermo::pfDisplayRange | CThermo::pfFullRange | CThermo::pfCurrentRange;

        thermo->m_dateTime = 0;
        // Has its own handler: a file time that cannot be read is noted as the last error, but the
        // load still succeeds with the date left at 0.
        try
        {
            CFileStatus status;
            if (CFile::GetStatus(path.GetString(), status))
            {
                struct tm parts = {};
                // struct tm counts years from 1900 and months from 0.
                if (status.m_ctime.GetGmtTm(&parts) &&
                    !MakeOleDate(&thermo->m_dateTime, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                 parts.tm_hour, parts.tm_min, parts.tm_sec, 0))
                    thermo->m_dateTime = 0;
            }
        }
        catch (CException* e)
        {
            SetLastError(e);
            e->Delete();
        }
        thermo->m_presence |= CThermo::pfDateTime;
        return TRUE;
    }
    catch (CException* e)
    {
        SetLastError(e);
        e->Delete();
    }
    catch (...)
    {
        // Whatever is thrown that is not a CException is reported as invalid data in this file.
        CFileException e(CFileException::OsErrorToException(ERROR_INVALID_DATA), ERROR_INVALID_DATA, path.GetString());
        SetLastError(&e);
    }
    // Reached by every failure after the null check, so a failed load never leaves pixels behind,
    // not even those of an earlier use.
    if (IKaloAllocator* allocator = thermo->m_allocator)
        allocator->Free(thermo->m_raw);
    thermo->m_raw = nullptr;
    return FALSE;
}

// Opening the picture and looking up its answer both need a path, so an already open file is
// refused with the last error set.
BOOL CKaloTypeVEGray::Load(CThermo*, CFile&, unsigned)
{
    CNotSupportedException e;
    SetLastError(&e);
    return FALSE;
}

BOOL CKaloTypeVEGray::Save(const CThermo* thermo, CFile& file, const double* temperatures)
{
    CKaloType* universal = CKalo::GetType(kTypeUniversal);
    // The comparison with this keeps the call from recursing into itself.
    if (!universal || universal == this)
    {
        SetStreamNotSupported();
        return FALSE;
    }
    if (universal->Save(thermo, file, temperatures))
        return TRUE;
    // Copied over, since the caller asks this type for the reason and not the one that did the
    // writing.
    SetLastError(universal->GetLastError());
    return FALSE;
}

void CKaloTypeVEGray::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    // Without pixels the output is left untouched.
    if (thermo->m_raw)
        RawBufferToTemperature(thermo, thermo->m_raw, thermo->RawDataWidth(), out, outStride, rect);
}

// Looks each pixel up in a table of temperatures, built once per set of ranges by the formula of
// GrayRawToTemperature. The input is indexed by image coordinates, the output from the rectangle's
// top left corner. With left = 10 and top = 5, pixel (10, 5) goes to out[0]. The right and bottom
// edges are excluded.
void CKaloTypeVEGray::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                             int outStride, const RECT* rect)
{
    const TableKey key{thermo->m_fullMin, thermo->m_fullMax, thermo->m_rawMin, thermo->m_rawMax};
    // Held for the whole conversion: another caller's eviction could free the table otherwise.
    std::lock_guard<std::mutex> lock(m_tableLock);
    ++m_tableCounter;
    auto it = m_tables.find(key);
    if (it == m_tables.end())
    {
        Table table;
        table.values.reset(new double[CConversionTableCache::kTableLength]);
        const Mapping m = MappingOf(key.fullMin, key.fullMax, key.rawMin, key.rawMax);
        for (int i = 0; i < CConversionTableCache::kTableLength; ++i)
            table.values[i] = (i - m.r0) * m.dT / m.dr + m.low;
        // At capacity the table with the oldest stamp goes first, so the new one is never the one
        // removed.
        if (m_tables.size() >= static_cast<size_t>(kTableCapacity))
            m_tables.erase(std::min_element(m_tables.begin(), m_tables.end(),
                                            [](const auto& a, const auto& b)
                                            { return a.second.stamp < b.second.stamp; }));
        it = m_tables.emplace(key, std::move(table)).first;
    }
    // Stamped on every use, found or built, which makes the eviction drop the least recently used
    // table.
    it->second.stamp = m_tableCounter;
    const double* values = it->second.values.get();
    const int left = rect->left, right = rect->right, top = rect->top;
    // Returns only when all rows are done, so the lock covers the workers too. They only read the
    // table, and each writes its own output row.
    concurrency::parallel_for(top, static_cast<int>(rect->bottom),
                              [&](int y)
                              {
                                  const WORD* in = raw + static_cast<ptrdiff_t>(y) * rawStride;
                                  double* row = out + static_cast<ptrdiff_t>(y - top) * outStride;
                                  for (int x = left; x < right; ++x)
                                      row[x - left] = values[in[x]];
                              });
}

size_t CKaloTypeVEGray::GetTableCount() const
{
    // Waits for a running conversion, which holds the same lock to its end.
    std::lock_guard<std::mutex> lock(m_tableLock);
    return m_tables.size();
}

bool CKaloTypeVEGray::HoldsTable(double fullMin, double fullMax, WORD rawMin, WORD rawMax) const
{
    std::lock_guard<std::mutex> lock(m_tableLock);
    return m_tables.count(TableKey{fullMin, fullMax, rawMin, rawMax}) != 0;
}

KaloConversion CKaloTypeVEGray::GetRawToSignal(const CThermo*)
{
    // Raw value and signal are the same number for these pictures, so this step and its reverse
    // pass the value through.
    return Identity;
}

KaloConversion CKaloTypeVEGray::GetSignalToTemperature(const CThermo*)
{
    return SignalToTemperature;
}

KaloConversion CKaloTypeVEGray::GetTemperatureToSignal(const CThermo*)
{
    return TemperatureToSignal;
}

KaloConversion CKaloTypeVEGray::GetSignalToRaw(const CThermo*)
{
    return Identity;
}

void CKaloTypeVEGray::GetExtensions(const CThermo* thermo, CString* extensions, CString* defaultExtension)
{
    // The universal type is asked because it writes these thermograms. Its default extension
    // stands, while its extension list is replaced below by the picture formats.
    if (CKaloType* universal = CKalo::GetType(kTypeUniversal); universal && universal != this)
        universal->GetExtensions(thermo, extensions, defaultExtension);
    if (extensions)
        *extensions = "bmp;jpg;jpeg;tif;tiff";
}

} // namespace quarnet
