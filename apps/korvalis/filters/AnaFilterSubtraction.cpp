/*
 * Subtracts one or more reference images from a temperature array in place and manages the uses of
 * the files they come from. Parameters arrive through the dialog, SetParams or a stream, and
 * UpdateSubtrahendUse then takes the files they name from the document's cache. ReleaseHeld gives
 * them back before the parameters change or the filter is destroyed. The four Apply methods get
 * from FindPlacements which reference covers which rectangle, compute the differences into a
 * second buffer and copy them back. Because the values are overwritten, a second pass over the
 * same array subtracts again.
 */
#include "korvalis/filters/AnaFilterSubtraction.h"

#include "afx/MessageBox.h"
#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/automation/KaloAutomationExtra.h"
#include "korvalis/filters/FilterRun.h"
#include "korvalis/filters/NeighbourhoodFilter.h"
#include "korvalis/filters/SubtrahendSource.h"

#include <algorithm>
#include <cstring>

namespace quarnet
{
namespace
{
// GetMenuItem hands this number out and CreateByCommand accepts no other, so both must read it
// from here.
constexpr UINT kSubtractionCommand = 1005;

SubtractionDialogRunner g_dialogRunner = nullptr;
// While this is null there is no cache: acquisitions then succeed without holding anything, and
// GetSubtrahend finds no image.
SubtrahendSourceFinder g_sourceFinder = nullptr;

// Row-major position of a pixel. The factors are widened before the multiplication so that a large
// image does not overflow int. Neither coordinate may be negative, since the cast would turn it
// into a huge index.
size_t Index(int x, int y, int width)
{
    return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}

bool IsEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

RECT Intersect(const RECT& a, const RECT& b)
{
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // An empty overlap becomes the zero rectangle, so a loop from top to bottom over the result
    // simply does not run. For example, columns 0 to 10 against 20 to 30 would otherwise give left
    // 20 and right 10.
    if (IsEmpty(r))
        r = RECT{0, 0, 0, 0};
    return r;
}

// The rectangle grown by the margin on every side, computed wide so that nothing overflows.
RECT Grow(long long left, long long top, long long right, long long bottom, int margin)
{
    // A negative margin counts as zero. Pixel (5, 7) passed as 5, 7, 6, 8 with margin 1 gives {4,
    // 6, 7, 9}, the 3 by 3 square around it. The limit of 2^30 keeps each result, and the sum of
    // two of them, within the range of LONG or close to its edge.
    const long long m = std::max(margin, 0);
    const auto limit = [](long long v) { return static_cast<LONG>(std::clamp(v, -(1LL << 30), 1LL << 30)); };
    return RECT{limit(left - m), limit(top - m), limit(right + m), limit(bottom + m)};
}

// Right and bottom are exclusive, as in the loops below. The wide coordinates let a caller test a
// point that lies far outside the image.
bool Contains(const RECT& r, long long x, long long y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A pixel without a value in either array stays without one: a difference with the marker would
// turn it into an ordinary temperature.
double Difference(double value, double subtrahend)
{
    if (IsInvalidTemperature(value) || IsInvalidTemperature(subtrahend))
        return InvalidTemperature();
    return value - subtrahend;
}
} // namespace

// --- records ---

void SubtractParams::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("source");
    stream->WriteInt(source);
    stream->BeginRecordOut("image_path");
    stream->WriteStr(image_path);
}

int SubtractParams::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "source")
        source = stream->ReadInt();
    else if (name == "image_path")
        image_path = stream->ReadStr();
    else
        return 0;
    return 1;
}

void SubtractParams::Load(IIStream* stream)
{
    // The defaults come first because a key absent from the stream leaves its member untouched,
    // and a reused record would otherwise keep its former file.
    source = kSourceNone;
    image_path.Empty();
    PlainPersist::Load(stream);
}

// The pointers lead into this object and are valid only until it or its individual list changes.
// The choice looks at common's source alone: a common record with source 2 and an empty path still
// shuts out the individual ones, so callers test NamesFile on each record.
std::vector<const SubtractParams*> CompositeSubtractParams::RecordsInForce() const
{
    std::vector<const SubtractParams*> records;
    if (common.source == SubtractParams::kSourceNone)
        for (const SubtractParams& record : individual)
            records.push_back(&record);
    else
        records.push_back(&common);
    return records;
}

void CompositeSubtractParams::SaveImpl(IOStream* stream) const
{
    stream->BeginRecordOut("common");
    common.SaveNoTag(stream);
    for (const SubtractParams& record : individual)
    {
        stream->BeginRecordOut("individual");
        record.SaveNoTag(stream);
    }
}

int CompositeSubtractParams::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "common")
        common.Load(stream);
    else if (name == "individual")
    {
        // Each occurrence of the key appends one record, so the order in the stream decides which
        // image of the composite a record belongs to.
        individual.emplace_back();
        individual.back().Load(stream);
    }
    else
        return 0;
    return 1;
}

// --- hooks ---

void SetSubtractionDialogRunner(SubtractionDialogRunner runner)
{
    g_dialogRunner = runner;
}

void SetSubtrahendSourceFinder(SubtrahendSourceFinder finder)
{
    g_sourceFinder = finder;
}

SubtrahendSource* GetDocumentSubtrahendCache()
{
    return g_sourceFinder ? g_sourceFinder() : nullptr;
}

CString NotSingleImageText()
{
    return TranslateText("QV002267", "The file is not a single image or it is corrupted.");
}

bool CheckSingleImageFile(const CString& path)
{
    if (CPreloadImage::IsSingleImage(path, 1))
        return true;
    AfxMessageBox(path + "\n" + NotSingleImageText(), MB_OK | MB_ICONERROR);
    return false;
}

// --- class info ---

AnaFilterSubtraction::ClassInfo& AnaFilterSubtraction::ClassInfo::Instance()
{
    static ClassInfo info;
    return info;
}

void AnaFilterSubtraction::ClassInfo::GetMenuItem(CMenu* /*menu*/, CString& textKey, CString& caption,
                                                  UINT_PTR& command, UINT& /*flags*/) const
{
    textKey = "S0162";
    caption = "Subtraction";
    command = kSubtractionCommand;
}

CRefcountPtr<AnaFilter> AnaFilterSubtraction::ClassInfo::CreateByCommand(CWnd* parent, const CPoint* position,
                                                                         FilterOutsideAccess* access,
                                                                         UINT command) const
{
    if (command != kSubtractionCommand)
        return {};
    return Create(parent, position, access);
}

CRefcountPtr<AnaFilter> AnaFilterSubtraction::ClassInfo::Create(CWnd* parent, const CPoint* /*position*/,
                                                                FilterOutsideAccess* /*access*/) const
{
    // Without a parent no dialog can be shown, and the result is a filter with default parameters
    // that holds no files. With one, the files are taken inside the constructor, after the dialog
    // has been confirmed.
    if (!parent)
        return CRefcountPtr<AnaFilter>(new AnaFilterSubtraction(this));
    CompositeSubtractParams params;
    if (!g_dialogRunner || g_dialogRunner(parent, params) != IDOK)
        return {};
    return CRefcountPtr<AnaFilter>(new AnaFilterSubtraction(this, params));
}

// --- the filter ---

AnaFilterSubtraction::AnaFilterSubtraction(const AnaFilter::ClassInfo* info) : AnaFilter(info)
{
}

AnaFilterSubtraction::AnaFilterSubtraction(const AnaFilter::ClassInfo* info, const CompositeSubtractParams& params)
    : AnaFilter(info), m_params(params)
{
    UpdateSubtrahendUse(m_params, true, nullptr);
}

AnaFilterSubtraction::~AnaFilterSubtraction()
{
    ReleaseHeld();
}

// m_params must still be the set that was taken, since it tells which files to give back. The
// update clears m_holding, so a second call does nothing and no file is given back twice.
void AnaFilterSubtraction::ReleaseHeld()
{
    if (m_holding)
        UpdateSubtrahendUse(m_params, false, nullptr);
}

// Works through the records in order, all or nothing when acquiring. With files A, B and C where B
// fails, A is given back, C is never asked for, and the filter ends up holding none.
bool AnaFilterSubtraction::UpdateSubtrahendUse(const CompositeSubtractParams& params, bool acquire, CString* error)
{
    // Both flags are cleared first, so every early return leaves the filter marked as holding
    // nothing.
    m_loaded = false;
    m_holding = false;
    SubtrahendSource* cache = GetDocumentSubtrahendCache();
    if (!cache)
        return true;
    const std::vector<const SubtractParams*> records = params.RecordsInForce();
    for (size_t i = 0; i < records.size(); ++i)
    {
        if (!records[i]->NamesFile())
            continue;
        if (!cache->Use(records[i]->image_path, acquire, error))
        {
            // The files taken before this one are given back, so that the filter holds nothing it
            // would not give back later.
            for (size_t j = 0; j < i; ++j)
                if (records[j]->NamesFile())
                    cache->Use(records[j]->image_path, false, nullptr);
            m_loaded = false;
            return false;
        }
        if (acquire)
            m_loaded = true;
    }
    // m_holding is set even if no record named a file, whereas m_loaded needs at least one. The
    // first says that a release is due, the second that there is something to subtract.
    if (acquire)
    {
        m_holding = true;
        // The purge comes after the new files have been taken and never on a release, so a file
        // used by both the old and the new parameters is already in use again when it runs.
        cache->Purge();
    }
    return true;
}

bool AnaFilterSubtraction::SetParams(const CompositeSubtractParams& params, CString* error)
{
    // Remembered here because ReleaseHeld clears the flag, and the failure branch needs it to know
    // whether the former files were held at all.
    const bool held = m_holding;
    ReleaseHeld();
    if (!UpdateSubtrahendUse(params, true, error))
    {
        // m_params has not been touched yet, so it still names the former files. Passing no error
        // pointer keeps the message of the failed acquisition for the caller.
        if (held)
            UpdateSubtrahendUse(m_params, true, nullptr);
        return false;
    }
    m_params.common.source = params.common.source;
    m_params.common.image_path = params.common.image_path;
    m_params.individual = params.individual;
    // Observers are told last, so that GetParams and IsLoaded already answer for the new
    // parameters when they ask.
    NotifyChanged();
    return true;
}

CRefcountPtr<CThermo> AnaFilterSubtraction::GetSubtrahend(const CThermo* thermo, int index,
                                                          const SubtractParams& record)
{
    if (const KaloAutomationExtra* extra = FindAutomationExtra(thermo))
        if (CRefcountPtr<CThermo> image = extra->subtrahends.Get(index))
        {
            // The frame's own image decides; its file record is not consulted.
            SubtrahendSource* cache = GetDocumentSubtrahendCache();
            // An attached image ends the search even if the cache is absent or returns nothing for
            // it. The result is then empty and the pixels stay as they are.
            return cache ? cache->GetByThermo(image) : CRefcountPtr<CThermo>();
        }
    if (record.NamesFile())
        if (SubtrahendSource* cache = GetDocumentSubtrahendCache())
            return cache->GetByPath(record.image_path);
    return {};
}

CString AnaFilterSubtraction::GetName() const
{
    return TranslateText("S0162", "Subtraction");
}

bool AnaFilterSubtraction::Edit(AnaObject* /*object*/, CWnd* parent, const CPoint* /*position*/,
                                FilterOutsideAccess* /*access*/)
{
    // The dialog edits a copy, so cancelling or a file that cannot be taken leaves the filter's
    // own parameters alone.
    CompositeSubtractParams params = m_params;
    if (!g_dialogRunner || g_dialogRunner(parent, params) != IDOK)
        return false;
    CString error;
    if (!SetParams(params, &error))
    {
        AfxMessageBox(error, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void AnaFilterSubtraction::Load(IIStream* stream)
{
    // The release has to precede the reset on the next line, because afterwards the names of the
    // held files would be gone and their uses could not be returned.
    ReleaseHeld();
    m_params = CompositeSubtractParams();
    m_loaded = false;
    AnaFilter::Load(stream);
    CString error;
    if (!UpdateSubtrahendUse(m_params, true, &error))
        ReportError(error);
}

void AnaFilterSubtraction::SaveValues(IOStream* stream) const
{
    stream->BeginRecordOut("params");
    m_params.SaveNoTag(stream);
}

bool AnaFilterSubtraction::LoadValue(IIStream* stream, const CString& key)
{
    if (key == "params")
    {
        // Reading into a local record and then moving it replaces the parameters as a whole. The
        // older keys below fill only common, one member each.
        CompositeSubtractParams params;
        params.Load(stream);
        m_params = std::move(params);
    }
    else if (key == "frame")
        m_params.common.source = stream->ReadInt();
    else if (key == "template")
        m_params.common.image_path = stream->ReadStr();
    else if (key == "apply_filters")
        stream->SkipRecord();
    else
        return false;
    return true;
}

// --- application ---

struct AnaFilterSubtraction::Placement
{
    CRefcountPtr<CThermo> subtrahend;
    // Pixels of the image the subtrahend covers; its top-left corner meets the subtrahend's.
    RECT rect;

    // Converts image coordinates to the subtrahend's own. With rect.left at 320, image column 325
    // reads subtrahend column 5. The pixel must lie inside rect, which is never larger than the
    // subtrahend.
    double At(int x, int y) const
    {
        return subtrahend->m_temperatures[Index(x - rect.left, y - rect.top, subtrahend->m_width)];
    }
};

// Builds the list of rectangles to subtract: a single one if a common subtrahend is found, else
// one for each image part that has a record and a usable subtrahend. An empty list means that the
// filter changes nothing.
std::vector<AnaFilterSubtraction::Placement> AnaFilterSubtraction::FindPlacements(const CThermo* thermo, int width,
                                                                                  int height)
{
    std::vector<Placement> placements;
    const RECT image{0, 0, width, height};
    const auto place = [&](CRefcountPtr<CThermo> subtrahend, const RECT& part)
    {
        // A subtrahend without pixels is dropped here, so At needs no check of its own.
        if (!subtrahend || !subtrahend->m_temperatures || subtrahend->m_width <= 0 || subtrahend->m_height <= 0)
            return;
        const RECT cut = Intersect(part, image);
        if (IsEmpty(cut) || cut.left != part.left || cut.top != part.top)
            return; // a part that does not start inside the image has nothing to align with
        // Each side is the smaller of part and subtrahend. A part {320, 0, 640, 240} with a
        // subtrahend of 400 by 200 gives {320, 0, 640, 200}, and the rows from 200 on keep their
        // temperatures.
        RECT r{cut.left, cut.top, cut.left + std::min<LONG>(cut.right - cut.left, subtrahend->m_width),
               cut.top + std::min<LONG>(cut.bottom - cut.top, subtrahend->m_height)};
        placements.push_back(Placement{std::move(subtrahend), r});
    };

    // Index -1 asks for the image as a whole. Once such a subtrahend exists the parts are not
    // tried, even if place rejects it.
    if (CRefcountPtr<CThermo> common = GetSubtrahend(thermo, -1, m_params.common))
    {
        place(std::move(common), image);
        return placements;
    }
    std::vector<ThermoLayout> parts;
    // Without a thermogram the whole image counts as one part, so the first individual record
    // applies to it.
    if (thermo)
        parts = CompositeThermo::Of(thermo).Images();
    else
        parts.push_back(ThermoLayout{true, CRect(image)});
    // The shorter list decides: with three parts and two records the third part is left unchanged.
    const size_t count = std::min(parts.size(), m_params.individual.size());
    for (size_t i = 0; i < count; ++i)
        place(GetSubtrahend(thermo, static_cast<int>(i), m_params.individual[i]), parts[i].rect);
    return placements;
}

void AnaFilterSubtraction::ApplyImage(double* values, double* work, int width, int height, FilterRun& run)
{
    if (!values || width <= 0 || height <= 0)
        return;
    const std::vector<Placement> placements = FindPlacements(run.thermo, width, height);
    if (placements.empty())
        return;
    // The output must not be the values array itself, because the memcpy below requires separate
    // memory. The scratch has the size of the whole image since it is addressed with the image's
    // own indices.
    double* output = work != nullptr && work != values
                         ? work
                         : run.GetScratch(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (const Placement& p : placements)
    {
        const RECT& r = p.rect;
        // A range writes only to its own rows of the output and reads values that nobody changes
        // meanwhile, so the result does not depend on how the rows are split.
        NeighbourhoodFilter::ForEachRowRange(r.top, r.bottom,
                                             [&](int first, int last)
                                             {
                                                 for (int y = first; y < last; ++y)
                                                     for (int x = r.left; x < r.right; ++x)
                                                         output[Index(x, y, width)] =
                                                             Difference(values[Index(x, y, width)], p.At(x, y));
                                             });
        // Only the overlap goes back: the rest of the work array holds nothing of this image.
        const size_t count = static_cast<size_t>(r.right - r.left);
        for (int y = r.top; y < r.bottom; ++y)
            std::memcpy(values + Index(r.left, y, width), output + Index(r.left, y, width), count * sizeof(double));
    }
}

// Subtracts in the square of run.margin pixels around the point, clipped to each placement, but
// hands only the point itself to final.
void AnaFilterSubtraction::ApplyPoint(AnaObject& object, double* values, double* final, int width, int height,
                                      FilterRun& run)
{
    if (!values || width <= 0 || height <= 0)
        return;
    const auto* spot = dynamic_cast<const AnaPointObj*>(&object);
    // An object that is not a point object is represented by the top-left corner of its rectangle.
    const CPoint p = spot ? spot->GetPosition() : object.GetRect().TopLeft();
    for (const Placement& placement : FindPlacements(run.thermo, width, height))
    {
        const RECT q = Intersect(Grow(p.x, p.y, static_cast<long long>(p.x) + 1, static_cast<long long>(p.y) + 1,
                                      run.margin),
                                 placement.rect);
        if (!IsEmpty(q))
        {
            const int qw = q.right - q.left;
            // The scratch holds just the clipped square, with qw as its row length. For q {4, 6,
            // 7, 9} the pixel (5, 7) lands at 1 * 3 + 1 = 4.
            double* scratch = run.GetScratch(static_cast<size_t>(qw) * static_cast<size_t>(q.bottom - q.top));
            for (int y = q.top; y < q.bottom; ++y)
                for (int x = q.left; x < q.right; ++x)
                    scratch[Index(x - q.left, y - q.top, qw)] =
                        Difference(values[Index(x, y, width)], placement.At(x, y));
            for (int y = q.top; y < q.bottom; ++y)
                std::memcpy(values + Index(q.left, y, width), scratch + Index(0, y - q.top, qw),
                            static_cast<size_t>(qw) * sizeof(double));
        }
        // The square may reach into a placement that does not contain the point. Then final is not
        // written for it, which also keeps the index inside the image.
        if (final && Contains(placement.rect, p.x, p.y))
            final[Index(p.x, p.y, width)] = values[Index(p.x, p.y, width)];
    }
}

void AnaFilterSubtraction::ApplyArea(AnaObject& object, double* values, double* final, int width, int height,
                                     FilterRun& run)
{
    if (!values || width <= 0 || height <= 0)
        return;
    CRect bounds = object.GetRect();
    // A rectangle with swapped corners would count as empty in Intersect, so it is put in order
    // before it is grown.
    bounds.NormalizeRect();
    for (const Placement& placement : FindPlacements(run.thermo, width, height))
    {
        const RECT q = Intersect(Grow(bounds.left, bounds.top, bounds.right, bounds.bottom, run.margin),
                                 placement.rect);
        if (!IsEmpty(q))
        {
            const int qw = q.right - q.left;
            double* scratch = run.GetScratch(static_cast<size_t>(qw) * static_cast<size_t>(q.bottom - q.top));
            NeighbourhoodFilter::ForEachRowRange(q.top, q.bottom,
                                                 [&](int first, int last)
                                                 {
                                                     for (int y = first; y < last; ++y)
                                                         for (int x = q.left; x < q.right; ++x)
                                                             scratch[Index(x - q.left, y - q.top, qw)] = Difference(
                                                                 values[Index(x, y, width)], placement.At(x, y));
                                                 });
            // A separate pass after all differences are complete; it copies row by row because
            // scratch rows are qw long and image rows are width long.
            NeighbourhoodFilter::ForEachRowRange(q.top, q.bottom,
                                                 [&](int first, int last)
                                                 {
                                                     for (int y = first; y < last; ++y)
                                                         std::memcpy(values + Index(q.left, y, width),
                                                                     scratch + Index(0, y - q.top, qw),
                                                                     static_cast<size_t>(qw) * sizeof(double));
                                                 });
        }
        // Must follow the write-back, since final is filled from values and has to receive the
        // differences.
        if (final)
            object.CopyPixels(final, values, width, width, CRect(placement.rect));
    }
}

void AnaFilterSubtraction::ApplyLine(AnaObject& object, double* values, double* final, int width, int height,
                                     FilterRun& run)
{
    if (!values || width <= 0 || height <= 0)
        return;
    // Keeps its memory from one call to the next, and each thread has its own list, so concurrent
    // calls do not overwrite each other's pixels.
    thread_local std::vector<POINT> pixels;
    for (const Placement& placement : FindPlacements(run.thermo, width, height))
    {
        const RECT& r = placement.rect;
        // Only pixels whose square reaches into the overlap matter.
        if (!NeighbourhoodFilter::GetLinePixels(object, Grow(r.left, r.top, r.right, r.bottom, run.margin), pixels) ||
            pixels.empty())
            continue;
        // The square around one line pixel, clipped to the overlap. Both passes use it, so exactly
        // the pixels computed in the first are copied in the second; a square outside the overlap
        // comes back empty.
        const auto square = [&](const POINT& p)
        {
            return Intersect(Grow(p.x, p.y, static_cast<long long>(p.x) + 1, static_cast<long long>(p.y) + 1,
                                  run.margin),
                             r);
        };
        // Every difference from the untouched values first, at each pixel's own index, so that
        // overlapping squares of neighbouring pixels subtract once.
        double* scratch = run.GetScratch(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (const POINT& p : pixels)
        {
            const RECT q = square(p);
            for (int y = q.top; y < q.bottom; ++y)
                for (int x = q.left; x < q.right; ++x)
                    scratch[Index(x, y, width)] = Difference(values[Index(x, y, width)], placement.At(x, y));
        }
        // Copying a shared pixel twice does no harm, as scratch holds one finished difference.
        // With value 300 and subtrahend 290 both copies write 10, whereas subtracting in place
        // square by square would go on to -280.
        for (const POINT& p : pixels)
        {
            const RECT q = square(p);
            for (int y = q.top; y < q.bottom; ++y)
                std::memcpy(values + Index(q.left, y, width), scratch + Index(q.left, y, width),
                            static_cast<size_t>(q.right - q.left) * sizeof(double));
        }
        if (final)
            for (const POINT& p : pixels)
                if (Contains(r, p.x, p.y))
                    final[Index(p.x, p.y, width)] = values[Index(p.x, p.y, width)];
    }
}
} // namespace quarnet
