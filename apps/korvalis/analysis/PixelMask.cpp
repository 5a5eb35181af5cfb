/*
 * Decides which pixels of a thermogram count, through four kinds of mask: all pixels, a value
 * range, Sobel edges, and a logical pair of other masks. A mask first prepares a data object for
 * one thermogram in CreatePixelData, and the per-pixel and per-run tests then take that object
 * back, so preparation has to come first. A null data object is a valid answer that each kind
 * reads in its own way. Loading resets the mask, reads its records and then validates them, while
 * pairs load their operands recursively and pass operand changes on to their own sinks.
 */
#include "korvalis/analysis/PixelMask.h"

#include "basalt/RegionBuilder.h"
#include "basalt/Sobel.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "win/Parallel.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarnet
{
namespace
{

// Creates the masks of one kind by tag. Masks start with no reference; the reader hands them to
// a counted pointer.
template <class T> class PixelMaskFactory : public IPersistentFactory
{
public:
    explicit PixelMaskFactory(const char* tag) : m_tag(tag) { IPersistentFactory::Registry(this); }
    ~PixelMaskFactory() override { IPersistentFactory::Unregistry(this); }
    CString GetPersistID() const override { return m_tag; }
    IPersistent* CreateEmptyObject(void*) override { return new T; }
    void DeleteEmptyObject(IPersistent* object) override { delete object; }

private:
    CString m_tag;
};

// The mask constructors store the address of these objects in m_factory, so they live at namespace
// scope and last as long as the program runs.
PixelMaskFactory<CPixelMaskAuto> g_autoFactory(CPixelMaskAuto::PersistentTag());
PixelMaskFactory<PixelMaskRangeOI> g_rangeFactory(PixelMaskRangeOI::PersistentTag());
PixelMaskFactory<PixelMaskEdges> g_edgesFactory(PixelMaskEdges::PersistentTag());
PixelMaskFactory<PixelMaskPair> g_pairFactory(PixelMaskPair::PersistentTag());

// How deep the mask being loaded on this thread sits inside pairs.
thread_local int t_loadDepth = 0;

// Counts one level of mask loading for as long as it is in scope. Depths 1 to 16 pass and the
// seventeenth is refused, which bounds the recursion a nested record can cause.
struct LoadDepthScope
{
    explicit LoadDepthScope(IIStream* stream)
    {
        ++t_loadDepth;
        if (t_loadDepth > PixelMask::kMaxNesting)
        {
            // The destructor does not run when a constructor throws, so the level is given back
            // here before the check fails. Otherwise the thread's later loads would start one
            // level too deep.
            --t_loadDepth;
            stream->Check(0);
        }
    }
    ~LoadDepthScope() { --t_loadDepth; }
};

// Whether a record tag names a mask kind: only these are created from a mask composite, so a
// record naming another registered class (a document's own object among them) is never loaded
// there.
bool IsMaskTag(const CString& tag)
{
    static const char* const tags[] = {CPixelMaskAuto::PersistentTag(), PixelMaskRangeOI::PersistentTag(),
                                       PixelMaskEdges::PersistentTag(), PixelMaskPair::PersistentTag(),
                                       "pixel_mask_image_roi"};
    return std::any_of(std::begin(tags), std::end(tags), [&](const char* t) { return tag == t; });
}

// Goes through Kelvin so that a stored limit means the same whatever unit is current at saving and
// at loading. With Kelvin as the current unit, 300 is written as 26.85.
double CelsiusFromInternal(double value)
{
    return CurrentUnitToKelvin(value) - 273.15;
}

double InternalFromCelsius(double value)
{
    return KelvinToCurrentUnit(value + 273.15);
}

// The thermogram's value at a pixel inside the image: its temperature plane, else the raw value
// converted by its image type.
inline double ValueAt(const CThermo* thermo, int x, int y)
{
    // Rows lie one after another, and the factors are widened before multiplying so that the index
    // of a large image does not overflow int. There is no range check, so callers test x and y
    // first.
    if (thermo->m_temperatures)
        return thermo
            ->m_temperatures[static_cast<size_t>(y) * static_cast<size_t>(thermo->m_width) + static_cast<size_t>(x)];
    return thermo->GetPixelValueT_Work(x, y);
}

// Either source of values is enough, because ValueAt falls back from the temperature plane to the
// raw data. The pixel tests rely on this check having been made and do not repeat it.
bool HasValues(const CThermo* thermo)
{
    return thermo && thermo->m_width > 0 && thermo->m_height > 0 && (thermo->m_temperatures || thermo->m_raw);
}

// A snapshot of the limits together with a counted reference that keeps the thermogram alive.
// Changing the mask's limits later does not affect data already prepared.
class RangeData : public PixelMaskData
{
public:
    CRefcountPtr<const CThermo> thermo;
    double low = 0;
    double high = -1;
};

// Holds no threshold: IsPixelIn reads strength and threshold from the mask itself, so unlike the
// range data this is not a snapshot of the settings.
class EdgesData : public PixelMaskData
{
public:
    CRefcountPtr<const CThermo> thermo;
};

// Either member may be null, and the operand it belongs to interprets that: a range then selects
// every pixel, an edge mask none.
class PairData : public PixelMaskData
{
public:
    CRefcountPtr<PixelMaskData> left;
    CRefcountPtr<PixelMaskData> right;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// PixelMask

void PixelMask::NotifyChanged(int flag) const
{
    Fire(&PixelMaskEventSink::OnPixelMaskChanged, flag);
}

// Fallback that asks the mask pixel by pixel. An empty run, x0 > x1, writes nothing.
void PixelMask::SelectRun(const PixelMaskData* data, int x0, int x1, int y, uint8_t* out) const
{
    for (int x = x0; x <= x1; ++x)
        out[x - x0] = IsPixelIn(data, x, y) ? 1 : 0;
}

void PixelMask::SelectRunBits(const PixelMaskData* data, int x0, int x1, int y, uint64_t* words) const
{
    uint8_t bytes[64];
    // The position is 64 bits wide so that adding 64 near the largest int cannot overflow. For x0
    // = 10 and x1 = 109 the blocks start at 10 and 74 with 64 and 36 pixels, and fill words[0] and
    // words[1].
    for (int64_t from = x0; from <= x1; from += 64)
    {
        const int count = static_cast<int>(std::min<int64_t>(64, int64_t(x1) - from + 1));
        // A virtual call, so a kind that overrides only SelectRun gets its faster run here too.
        SelectRun(data, static_cast<int>(from), static_cast<int>(from) + count - 1, y, bytes);
        words[(from - x0) / 64] = PackNonZeroBytes(bytes, count);
    }
}

// The order matters: defaults are set first so that an absent record leaves a known value, and the
// final step sees all the records together, which checks across several fields need.
void PixelMask::Load(IIStream* stream)
{
    BeforeLoadImpl();
    IPersistent::Load(stream);
    AfterLoadImpl(stream);
}

CRefcountPtr<PixelMask> PixelMask::ReadFromComposite(IIStream* stream)
{
    CRefcountPtr<PixelMask> result;
    stream->BeginCompositeIn();
    CString name;
    while (stream->BeginRecordIn(name))
    {
        // Once a mask has been found the factory is forced to null, so the remaining records are
        // skipped but still read past.
        IPersistentFactory* factory = result ? nullptr : IPersistentFactory::Find(name);
        if (!factory || !IsMaskTag(name))
        {
            stream->SkipRecord();
            continue;
        }
        // Covers the creation below, where a pair comes back into this function for its operands
        // and so adds a level for each nesting.
        LoadDepthScope depth(stream);
        IPersistent* object = IPersistentFactory::Create(factory, stream, nullptr);
        PixelMask* mask = dynamic_cast<PixelMask*>(object);
        if (!mask)
        {
            // The object is no mask and no counted pointer owns it yet, so it goes back to the
            // factory that made it.
            factory->DeleteEmptyObject(object);
            continue;
        }
        result = mask;
    }
    return result;
}

void PixelMask::WriteToComposite(IOStream* stream, const PixelMask* mask)
{
    stream->BeginCompositeOut();
    if (mask)
        mask->Save(stream);
    stream->EndCompositeOut();
}

void SelectPixels(const PixelMask& mask, const CThermo* thermo, CRect& rect, std::vector<uint8_t>& out)
{
    out.clear();
    if (!thermo)
    {
        rect.SetRectEmpty();
        return;
    }
    CRect clipped;
    // An empty overlap leaves rect empty and out without elements, so callers can rely on the two
    // agreeing.
    if (!clipped.IntersectRect(rect, CRect(0, 0, thermo->m_width, thermo->m_height)))
    {
        rect.SetRectEmpty();
        return;
    }
    // The buffer is laid out by the clipped rectangle. A request from (-5, -5) to (10, 10) on a
    // 100 by 100 image becomes 10 by 10, and pixel (3, 2) is found at 2 * 10 + 3 = 23.
    rect = clipped;
    const int width = rect.Width();
    out.assign(static_cast<size_t>(width) * static_cast<size_t>(rect.Height()), 0);
    CRefcountPtr<PixelMaskData> data;
    // Done once before the workers start, since they may only read the data. The local counted
    // pointer keeps it alive until the parallel loop has returned.
    mask.CreatePixelData(thermo, data);
    const PixelMaskData* pixelData = data;
    uint8_t* base = out.data();
    const int left = rect.left;
    const int top = rect.top;
    // Each row is written by one worker into its own stretch of the buffer, so no locking is
    // needed.
    concurrency::parallel_for(static_cast<int>(rect.top), static_cast<int>(rect.bottom),
                              [&](int y)
                              {
                                  uint8_t* row = base + static_cast<size_t>(y - top) * static_cast<size_t>(width);
                                  for (int x = 0; x < width; ++x)
                                      row[x] = mask.IsPixelIn(pixelData, left + x, y) ? 1 : 0;
                              });
}

int64_t CountSelectedPixels(const PixelMask& mask, const CThermo* thermo)
{
    if (!thermo)
        return 0;
    CRect rect(0, 0, thermo->m_width, thermo->m_height);
    std::vector<uint8_t> selected;
    SelectPixels(mask, thermo, rect, selected);
    // The selection holds only 0 and 1, so the sum of the bytes is the number of pixels.
    int64_t count = 0;
    for (uint8_t v : selected)
        count += v;
    return count;
}

// ---------------------------------------------------------------------------------------------
// CPixelMaskAuto

CPixelMaskAuto::CPixelMaskAuto()
{
    m_factory = &g_autoFactory;
}

void CPixelMaskAuto::CreatePixelData(const CThermo*, CRefcountPtr<PixelMaskData>& data) const
{
    // No data is needed because IsPixelIn ignores it.
    data = nullptr;
}

bool CPixelMaskAuto::IsPixelIn(const PixelMaskData*, int, int) const
{
    return true;
}

void CPixelMaskAuto::Describe(CString& text, const CThermo*) const
{
    // The empty text makes a pair leave this operand out of its own description.
    text.Empty();
}

void CPixelMaskAuto::SaveImpl(IOStream*) const {}

int CPixelMaskAuto::LoadImpl(IIStream*, const CString&)
{
    return 0;
}

// ---------------------------------------------------------------------------------------------
// PixelMaskRangeOI

PixelMaskRangeOI::PixelMaskRangeOI()
{
    m_factory = &g_rangeFactory;
}

// The reference counter is a virtual base, so the most derived class has to construct it. Default
// construction gives the copy a count of its own.
PixelMaskRangeOI::PixelMaskRangeOI(const PixelMaskRangeOI& other)
    : IRefCounterBase(), PixelMask(other), m_limits(other.m_limits), m_temperature(other.m_temperature),
      m_min(other.m_min), m_max(other.m_max)
{
    m_factory = &g_rangeFactory;
}

// Fires no change event and leaves the target's sinks subscribed, so a caller that wants them told
// has to call NotifyChanged.
PixelMaskRangeOI& PixelMaskRangeOI::operator=(const PixelMaskRangeOI& other)
{
    m_limits = other.m_limits;
    m_temperature = other.m_temperature;
    m_min = other.m_min;
    m_max = other.m_max;
    return *this;
}

bool PixelMaskRangeOI::IsTemperatureSupported(const CThermo* thermo)
{
    if (!thermo || !thermo->IsValidImage())
        return false;
    // Bit 0 of the image type's value type marks temperatures. A null or invalid thermogram, or an
    // unknown type, counts as unsupported.
    CKaloType* type = CKalo::GetType(thermo->m_typeId);
    return type && (type->GetPixelValueType(thermo) & 1) != 0;
}

double PixelMaskRangeOI::T2Temperature(const CThermo*, double value)
{
    return value;
}

double PixelMaskRangeOI::Temperature2T(const CThermo*, double value)
{
    return value;
}

void PixelMaskRangeOI::SetLimits(const CThermo* thermo, int limits, double min, double max, int flag)
{
    m_limits = limits;
    // The flag records what kind of values the limits refer to, and GetLimits compares it with the
    // image asked about. All fields are set before the event, so sinks that read the limits back
    // see the new ones.
    m_temperature = IsTemperatureSupported(thermo);
    m_min = T2Temperature(thermo, min);
    m_max = T2Temperature(thermo, max);
    NotifyChanged(flag);
}

void PixelMaskRangeOI::ClearLimits()
{
    m_limits = 0;
    m_min = 0;
    m_max = -1;
}

int PixelMaskRangeOI::GetLimits(const CThermo* thermo, double& min, double& max) const
{
    // Limits taken as temperatures mean nothing for an image without them: 20 to 30 degrees must
    // not be applied to other pixel values. With no limit bits but min <= max, the stored numbers
    // still come back beside the 0, so the return value tells whether a limit is active.
    if (IsTemperatureSupported(thermo) != m_temperature || (m_limits == 0 && m_min > m_max))
    {
        min = 0;
        max = -1;
        return 0;
    }
    min = Temperature2T(thermo, m_min);
    max = Temperature2T(thermo, m_max);
    return m_limits;
}

bool PixelMaskRangeOI::GetLimitRange(const CThermo* thermo, double& low, double& high) const
{
    double min = 0;
    double max = -1;
    const int limits = GetLimits(thermo, min, max);
    if (limits == 0)
    {
        low = 0;
        high = -1;
        return false;
    }
    // A side without a limit is opened to the end of the double range: a lower limit of 30 alone
    // gives 30 to DBL_MAX. The final comparison is strict, so an interval of a single value also
    // returns false.
    low = (limits & kLower) ? min : -DBL_MAX;
    high = (limits & kUpper) ? max : DBL_MAX;
    return high > low;
}

void PixelMaskRangeOI::CreatePixelData(const CThermo* thermo, CRefcountPtr<PixelMaskData>& data) const
{
    double low = 0;
    double high = -1;
    if (!HasValues(thermo) || !GetLimitRange(thermo, low, high))
    {
        // Inactive: every pixel belongs.
        data = nullptr;
        return;
    }
    // The limits are resolved here once, so the workers do not repeat the image type lookup for
    // each pixel.
    CRefcountPtr<RangeData> range(new RangeData);
    range->thermo = thermo;
    range->low = low;
    range->high = high;
    data = range;
}

bool PixelMaskRangeOI::IsPixelIn(const PixelMaskData* data, int x, int y) const
{
    if (!data)
        return true;
    // The cast is unchecked: data must come from CreatePixelData of the same kind of mask.
    const auto* range = static_cast<const RangeData*>(data);
    const CThermo* thermo = range->thermo;
    if (x < 0 || y < 0 || x >= thermo->m_width || y >= thermo->m_height)
        return false;
    const double value = ValueAt(thermo, x, y);
    // Both ends belong to the range. A pixel that is NaN fails both comparisons and is not
    // selected.
    return range->low <= value && value <= range->high;
}

void PixelMaskRangeOI::SelectRun(const PixelMaskData* data, int x0, int x1, int y, uint8_t* out) const
{
    if (x0 > x1)
        return;
    // Unsigned arithmetic gives the right length for negative starts too: from -5 to 4 it wraps
    // around to 10, and the int subtraction that could overflow is avoided.
    const size_t count = static_cast<size_t>(x1) - static_cast<size_t>(x0) + 1;
    if (!data)
    {
        std::fill(out, out + count, uint8_t(1));
        return;
    }
    const auto* range = static_cast<const RangeData*>(data);
    const CThermo* thermo = range->thermo;
    if (y < 0 || y >= thermo->m_height || x1 < 0 || x0 >= thermo->m_width)
    {
        std::fill(out, out + count, uint8_t(0));
        return;
    }
    // Pixels outside the image belong to no range; only those are cleared ahead.
    const int from = std::max(x0, 0), to = std::min(x1, thermo->m_width - 1);
    // For a run from 636 to 643 on an image 640 wide, to is 639: nothing is cleared on the left,
    // and bytes 4 to 7 are cleared on the right.
    std::fill(out, out + (from - x0), uint8_t(0));
    std::fill(out + (to - x0) + 1, out + count, uint8_t(0));
    const double low = range->low, high = range->high;
    if (!thermo->m_temperatures)
    {
        for (int x = from; x <= to; ++x)
        {
            const double value = thermo->GetPixelValueT_Work(x, y);
            out[x - x0] = low <= value && value <= high ? 1 : 0;
        }
        return;
    }
    const double* row = thermo->m_temperatures + static_cast<size_t>(y) * static_cast<size_t>(thermo->m_width);
    uint8_t* target = out + (from - x0);
    int x = from;
#if defined(__SSE2__)
    // Four pixels a step: the two comparisons of two pairs give four bits, which a table turns
    // into the four answer bytes (little-endian, as the x86 targets of this path are).
    static constexpr uint32_t kRangeSelectBytes[16] = {
        0x00000000, 0x00000001, 0x00000100, 0x00000101, 0x00010000, 0x00010001, 0x00010100, 0x00010101,
        0x01000000, 0x01000001, 0x01000100, 0x01000101, 0x01010000, 0x01010001, 0x01010100, 0x01010101};
    const __m128d lowPair = _mm_set1_pd(low), highPair = _mm_set1_pd(high);
    // The bound lets the last group end exactly at to, and up to three remaining pixels go to the
    // loop below. The loads are unaligned because a run may start at any pixel.
    for (; x + 4 <= to + 1; x += 4)
    {
        const __m128d a = _mm_loadu_pd(row + x), b = _mm_loadu_pd(row + x + 2);
        // The first pixel of a pair gives the lower bit. With limits 20 to 30 and values 10, 25,
        // 26, 40, bitsA is 2 and bitsB is 1, so the index is 2 + 4 = 6 and the bytes written are
        // 0, 1, 1, 0.
        const int bitsA = _mm_movemask_pd(_mm_and_pd(_mm_cmple_pd(lowPair, a), _mm_cmple_pd(a, highPair)));
        const int bitsB = _mm_movemask_pd(_mm_and_pd(_mm_cmple_pd(lowPair, b), _mm_cmple_pd(b, highPair)));
        std::memcpy(target, &kRangeSelectBytes[bitsA | (bitsB << 2)], 4);
        target += 4;
    }
#endif
    // Both comparisons always made: the loop runs without branches.
    for (; x <= to; ++x)
        *target++ = static_cast<uint8_t>((low <= row[x]) & (row[x] <= high));
}

void PixelMaskRangeOI::SelectRunBits(const PixelMaskData* data, int x0, int x1, int y, uint64_t* words) const
{
    if (x0 > x1)
        return;
    const auto* range = static_cast<const RangeData*>(data);
    const CThermo* thermo = range ? range->thermo : nullptr;
    // Runs inside the image of a thermogram with temperatures are compared here; the rest (no
    // limits, pixels beyond the image, values converted one by one) answer through SelectRun.
    if (!thermo || !thermo->m_temperatures || y < 0 || y >= thermo->m_height || x0 < 0 || x1 >= thermo->m_width)
    {
        // The qualified name selects the base version; an unqualified call would come back here
        // without end. The base version goes on to this class's SelectRun, which handles these
        // cases.
        PixelMask::SelectRunBits(data, x0, x1, y, words);
        return;
    }
    // Points at the first pixel of the run, so bit i of the first word belongs to row[i].
    const double* row = thermo->m_temperatures + static_cast<size_t>(y) * static_cast<size_t>(thermo->m_width) + x0;
    const int64_t count = int64_t(x1) - x0 + 1;
    const double low = range->low, high = range->high;
#if defined(__SSE2__)
    const __m128d lowPair = _mm_set1_pd(low), highPair = _mm_set1_pd(high);
#endif
    for (int64_t from = 0; from < count; from += 64)
    {
        const int n = static_cast<int>(std::min<int64_t>(64, count - from));
        const double* values = row + from;
        // Starting from zero keeps the bits past the run's end clear. A run of 70 pixels leaves 6
        // for the second word, and its bits 6 to 63 stay 0.
        uint64_t word = 0;
        int i = 0;
#if defined(__SSE2__)
        // Four pixels a step: the two comparisons of two pairs give four bits.
        for (; i + 4 <= n; i += 4)
        {
            const __m128d a = _mm_loadu_pd(values + i), b = _mm_loadu_pd(values + i + 2);
            const int bitsA = _mm_movemask_pd(_mm_and_pd(_mm_cmple_pd(lowPair, a), _mm_cmple_pd(a, highPair)));
            const int bitsB = _mm_movemask_pd(_mm_and_pd(_mm_cmple_pd(lowPair, b), _mm_cmple_pd(b, highPair)));
            // Widened before shifting, because i reaches 60 and a shift that far is not defined
            // for a 32-bit int.
            word |= uint64_t(bitsA | (bitsB << 2)) << i;
        }
#endif
        for (; i < n; ++i)
            word |= uint64_t((low <= values[i]) & (values[i] <= high)) << i;
        words[from / 64] = word;
    }
}

void PixelMaskRangeOI::Describe(CString& text, const CThermo* thermo) const
{
    text.Empty();
    double min = 0;
    double max = -1;
    // Asks GetLimits rather than the stored bits, so limits that do not apply to this image leave
    // the text empty.
    switch (GetLimits(thermo, min, max))
    {
    case kLower:
        text = ">" + T2SU(thermo, min, 0, 1);
        break;
    case kUpper:
        text = "<" + T2SU(thermo, max, 0, 1);
        break;
    case kLower | kUpper:
        text = T2S(thermo, min) + "-" + T2SU(thermo, max, 0, 1);
        break;
    default:
        break;
    }
}

void PixelMaskRangeOI::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("limits");
    stream->WriteInt(m_limits);
    // Has to be written before "min" and "max": the loader converts each of them by the flag it
    // holds when that record arrives.
    stream->BeginRecordOut("temperature");
    stream->WriteBool(m_temperature ? 1 : 0);
    stream->BeginRecordOut("min");
    stream->WriteDbl(m_temperature ? CelsiusFromInternal(m_min) : m_min);
    stream->BeginRecordOut("max");
    stream->WriteDbl(m_temperature ? CelsiusFromInternal(m_max) : m_max);
}

int PixelMaskRangeOI::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "limits")
        m_limits = stream->ReadInt();
    else if (name == "temperature")
        m_temperature = stream->ReadBool() != 0;
    else if (name == "min")
    {
        const double value = stream->ReadDbl();
        // Without a preceding "temperature" record the flag is still true from BeforeLoadImpl, so
        // the number is taken as Celsius.
        m_min = m_temperature ? InternalFromCelsius(value) : value;
    }
    else if (name == "max")
    {
        const double value = stream->ReadDbl();
        m_max = m_temperature ? InternalFromCelsius(value) : value;
    }
    else
        return 0;
    return 1;
}

void PixelMaskRangeOI::BeforeLoadImpl()
{
    // Both sides count as limited unless a record says otherwise. If "min" and "max" are absent
    // too, the inverted interval below makes AfterLoadImpl drop the limits.
    m_limits = kLower | kUpper;
    m_temperature = true;
    m_min = 0;
    m_max = -1;
}

void PixelMaskRangeOI::AfterLoadImpl(IIStream*)
{
    // Limits that are no numbers select nothing sensible; they count as no limits, as an empty
    // interval does.
    if (!(m_min <= m_max))
        m_limits = 0;
    // Drops bits that name no limit, so a stored 7 becomes 3 and the switch in Describe finds its
    // case.
    if (m_limits & ~(kLower | kUpper))
        m_limits &= kLower | kUpper;
}

// ---------------------------------------------------------------------------------------------
// PixelMaskEdges

PixelMaskEdges::PixelMaskEdges()
{
    m_factory = &g_edgesFactory;
}

void PixelMaskEdges::SetStrength(int strength, int flag)
{
    m_strength = strength;
    // A higher strength lowers the threshold and marks more pixels: 50 gives 20, and 200 gives 5.
    // Zero has no quotient; its threshold of 0 would be reached by every gradient, so IsPixelIn
    // tests the strength first.
    m_threshold = strength != 0 ? 1000.0 / strength : 0.0;
    NotifyChanged(flag);
}

void PixelMaskEdges::CreatePixelData(const CThermo* thermo, CRefcountPtr<PixelMaskData>& data) const
{
    if (!HasValues(thermo))
    {
        // Without values there are no edges, so null data selects nothing here, the opposite of
        // the range mask.
        data = nullptr;
        return;
    }
    CRefcountPtr<EdgesData> edges(new EdgesData);
    edges->thermo = thermo;
    data = edges;
}

bool PixelMaskEdges::IsPixelIn(const PixelMaskData* data, int x, int y) const
{
    if (m_strength == 0 || !data)
        return false;
    const CThermo* thermo = static_cast<const EdgesData*>(data)->thermo;
    const int width = thermo->m_width;
    const int height = thermo->m_height;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    // Does no range check, so SobelGradient must ask only for pixels inside the image.
    auto value = [thermo](int px, int py) { return ValueAt(thermo, px, py); };
    const double gx = SobelGradient(SobelX, width, height, x, y, value);
    // Either direction is enough, and the sign does not matter. At a threshold of 20, gx = 5 and
    // gy = -24 make an edge; a large gx saves working out gy.
    if (std::fabs(gx) >= m_threshold)
        return true;
    const double gy = SobelGradient(SobelY, width, height, x, y, value);
    return std::fabs(gy) >= m_threshold;
}

void PixelMaskEdges::Describe(CString& text, const CThermo*) const
{
    text = m_strength < 1 ? CString() : CString("E");
}

void PixelMaskEdges::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("strength");
    stream->WriteInt(m_strength);
}

int PixelMaskEdges::LoadImpl(IIStream* stream, const CString& name)
{
    if (name != "strength")
        return 0;
    // Only the strength is stored, so going through SetStrength derives the threshold again. It
    // also fires a final change event.
    SetStrength(stream->ReadInt(), 1);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// PixelMaskPair

PixelMaskPair::PixelMaskPair()
{
    m_factory = &g_pairFactory;
}

PixelMaskPair::PixelMaskPair(PixelMask* left, PixelMask* right, bool notRight)
    : m_left(left), m_right(right), m_op(e_And), m_notRight(notRight)
{
    m_factory = &g_pairFactory;
    Subscribe();
}

PixelMaskPair::~PixelMaskPair()
{
    // Operands are shared and may outlive the pair, and would otherwise keep a reference to a
    // destroyed sink.
    Unsubscribe();
}

void PixelMaskPair::Subscribe()
{
    // The flag keeps a repeated call from adding the pair twice to the same operand, which could
    // deliver each change twice.
    if (m_subscribed)
        return;
    if (m_left)
        m_left->AddSink(*this);
    if (m_right)
        m_right->AddSink(*this);
    m_subscribed = true;
}

// Must run before m_left or m_right is replaced, because it removes the pair from the masks they
// point to at that moment.
void PixelMaskPair::Unsubscribe()
{
    if (!m_subscribed)
        return;
    if (m_left)
        m_left->RemoveSink(*this);
    if (m_right)
        m_right->RemoveSink(*this);
    m_subscribed = false;
}

void PixelMaskPair::CreatePixelData(const CThermo* thermo, CRefcountPtr<PixelMaskData>& data) const
{
    // Pair data is made even when both operands leave theirs null, so each operand later gets
    // exactly its own answer back.
    CRefcountPtr<PairData> pair(new PairData);
    if (m_left)
        m_left->CreatePixelData(thermo, pair->left);
    if (m_right)
        m_right->CreatePixelData(thermo, pair->right);
    data = pair;
}

bool PixelMaskPair::IsPixelIn(const PixelMaskData* data, int x, int y) const
{
    const auto* pair = static_cast<const PairData*>(data);
    // A missing operand counts as selecting the pixel, and the negation is applied after that.
    // With left AND NOT right, a pixel that both operands select gives true and false, and so is
    // left out.
    bool l = m_left ? m_left->IsPixelIn(pair ? static_cast<const PixelMaskData*>(pair->left) : nullptr, x, y) : true;
    bool r = m_right ? m_right->IsPixelIn(pair ? static_cast<const PixelMaskData*>(pair->right) : nullptr, x, y) : true;
    if (m_notLeft)
        l = !l;
    if (m_notRight)
        r = !r;
    return m_op == e_And ? (l && r) : (l || r);
}

bool PixelMaskPair::SelectsAll() const
{
    bool l = m_left ? m_left->SelectsAll() : true;
    bool r = m_right ? m_right->SelectsAll() : true;
    if (m_notLeft)
        l = !l;
    if (m_notRight)
        r = !r;
    return m_op == e_And ? (l && r) : (l || r);
}

void PixelMaskPair::Describe(CString& text, const CThermo* thermo) const
{
    CString l;
    CString r;
    if (m_left)
        m_left->Describe(l, thermo);
    if (m_right)
        m_right->Describe(r, thermo);
    // An operand with nothing to say gets no "!", since the mark would stand alone. With the texts
    // ">30" and "E" and the right one negated, the result is ">30 && !E".
    if (m_notLeft && !l.IsEmpty())
        l = "!" + l;
    if (m_notRight && !r.IsEmpty())
        r = "!" + r;
    if (!l.IsEmpty() && !r.IsEmpty())
        text = l + (m_op == e_And ? " && " : " || ") + r;
    else if (!l.IsEmpty())
        text = l;
    else
        text = r;
}

void PixelMaskPair::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("left");
    // Writes the operand's whole tagged record, so nested pairs recurse through this function.
    WriteToComposite(stream, m_left);
    stream->BeginRecordOut("right");
    WriteToComposite(stream, m_right);
    stream->BeginRecordOut("op");
    stream->WriteInt(m_op);
    stream->BeginRecordOut("not_left");
    stream->WriteBool(m_notLeft ? 1 : 0);
    stream->BeginRecordOut("not_right");
    stream->WriteBool(m_notRight ? 1 : 0);
}

int PixelMaskPair::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "left" || name == "right")
    {
        // Reads the operand completely, nested pairs included, before the next record of this
        // pair.
        CRefcountPtr<PixelMask> mask = ReadFromComposite(stream);
        // Loading a mask inside its own operand would make a cycle; a record cannot, but keep the
        // pair from ever holding itself.
        if (mask == this)
            mask = nullptr;
        (name == "left" ? m_left : m_right) = mask;
    }
    else if (name == "op")
        m_op = std::clamp(stream->ReadInt(), 0, 1);
    else if (name == "not_left")
        m_notLeft = stream->ReadBool() != 0;
    else if (name == "not_right")
        m_notRight = stream->ReadBool() != 0;
    else
        return 0;
    return 1;
}

void PixelMaskPair::BeforeLoadImpl()
{
    // Comes before the pointers are cleared, as the old operands could no longer be reached
    // afterwards.
    Unsubscribe();
    m_left = nullptr;
    m_right = nullptr;
}

void PixelMaskPair::AfterLoadImpl(IIStream* stream)
{
    // Subscribing only now means that events the operands fire while they load are not passed on.
    // If the check below fails, the destructor still removes these subscriptions.
    Subscribe();
    // A pair without both operands is a broken record.
    stream->Check(m_left && m_right);
}

void PixelMaskPair::OnPixelMaskChanged(int flag)
{
    // The flag is passed on unchanged, so a preview stays a preview through each level of nested
    // pairs.
    NotifyChanged(flag);
}

} // namespace quarnet
