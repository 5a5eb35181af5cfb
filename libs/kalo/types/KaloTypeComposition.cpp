/*
 * Stores several thermograms placed on one canvas as a single thermogram that keeps its
 * components. Loading and creation both gather layout entries, pass them to BuildComposite for
 * checking and ownership, then let BuildPixels paint 16-bit raw values through a Planck-shaped
 * signal curve. Temperatures can be read in two ways: RawToTemperature goes back to the components
 * and their own types, while RawBufferToTemperature inverts the curve on the raw values.
 * Components are shared by reference count, so conversions work on borrowed headers. Saving writes
 * the records that LoadFromStream reads, and nested compositions re-enter the same load and save
 * code.
 */
#include "kalo/types/KaloTypeComposition.h"

#include "basalt/IStreamBinary.h"
#include "basalt/OStreamBinary.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloException.h"
#include "kalo/types/ThermoHeader.h"
#include "win/Parallel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>

namespace quarnet
{

namespace
{

// Save writes this name as the first record of a file, and detection, file loading and the
// signature all test for it, so changing it makes existing files unreadable.
constexpr char kRecordName[] = "Composition";
constexpr double kC1 = 32000.0;
constexpr double kC2 = 1438.8;
// Used by TermsOf when the thermogram carries no atmosphere temperature; 295.15 K is 22 degrees
// Celsius.
constexpr double kDefaultAtmosphereKelvin = 295.15;
// A component that is itself a composition nests the reader; files cannot nest it deeper than this.
constexpr int kMaxNesting = 8;
// Counted per thread, so loads running at once on other threads do not use up each other's depth.
thread_local int t_nesting = 0;

// Null when the thermogram has no user data or has user data of another type; callers that can
// meet such a thermogram must test the result.
const CompositionUserData* LayoutOf(const CThermo* thermo)
{
    return dynamic_cast<const CompositionUserData*>(thermo->m_userData);
}

// Consumes the first item of the stream. After a match the reader stands just behind the name,
// where LoadFromStream expects to start, so the same reader has to be passed on.
bool NamesComposition(CIStreamBinary& in)
{
    return in.ReadItem() && IsRecordNameItem(in, kRecordName);
}

// A private header of a component that reads the component's pixels in place. Conversions set
// their parameters here, never in the component, which copies of the composite share.
class CComponentView
{
public:
    // The pixel, signal and user data pointers are borrowed, not copied, so the component must
    // outlive the view. Type() can be null for an unknown type id, and callers skip the component
    // then.
    explicit CComponentView(const CThermo* component) : m_view(CThermo::Create())
    {
        m_view->CopyHeader(component);
        m_view->m_raw = component->m_raw;
        m_view->m_signal = component->m_signal;
        m_view->m_userData = component->m_userData;
        m_type = CKalo::GetType(component->m_typeId);
    }
    ~CComponentView()
    {
        // The borrowed pointers are cleared before m_view drops its reference; otherwise releasing
        // the header could free buffers that still belong to the component.
        m_view->m_raw = nullptr;
        m_view->m_signal = nullptr;
        m_view->m_userData = nullptr;
    }
    CComponentView(const CComponentView&) = delete;
    CComponentView& operator=(const CComponentView&) = delete;

    CThermo* Get() const { return m_view; }
    CKaloType* Type() const { return m_type; }

private:
    CRefcountPtr<CThermo> m_view;
    CKaloType* m_type = nullptr;
};

// The composite's correction parameters, each where both thermograms have it.
void CopyCorrection(const CThermo* from, CThermo* to)
{
    // A parameter is copied only if both sides have it. A component without a humidity, for
    // example, keeps its header unchanged, and a composite without one leaves the component's own
    // value in force.
    const auto both = [&](uint32_t flag) { return (from->m_presence & flag) && (to->m_presence & flag); };
    if (both(CThermo::pfEmissivity))
        to->m_emissivity = from->m_emissivity;
    if (both(CThermo::pfAmbient))
        to->m_ambient = from->m_ambient;
    if (both(CThermo::pfTransmission))
        to->m_transmission = from->m_transmission;
    if (both(CThermo::pfAtmosphere))
        to->m_atmosphere = from->m_atmosphere;
    if (both(CThermo::pfDistance))
        to->m_distance = from->m_distance;
    if (both(CThermo::pfHumidity))
        to->m_humidity = from->m_humidity;
    if (both(CThermo::pfExtOptTemperature))
        to->m_extOptTemperature = from->m_extOptTemperature;
    if (both(CThermo::pfExtOptTransmission))
        to->m_extOptTransmission = from->m_extOptTransmission;
    if (both(CThermo::pfCorrectionMode))
        to->m_correctionMode = from->m_correctionMode;
}

// The parts of signal = tauE * P(object) + reflected + atmosphere that do not depend on the pixel,
// so a loop over many pixels computes them once.
struct ModelTerms
{
    double tauE;
    double reflected;  // tau (1 - e) Srefl
    double atmosphere; // (1 - tau) Satm
};

// The three weights add up to 1: emissivity 0.9 and transmission 0.8 give 0.72 for the object,
// 0.08 for the reflection and 0.2 for the atmosphere. A missing transmission counts as 1, which
// removes the atmosphere term. Ambient and atmosphere are held in the current temperature unit,
// hence the conversions to kelvin.
ModelTerms TermsOf(const CThermo* thermo)
{
    const auto& unit = CurrentTemperatureUnit();
    const double e = thermo->m_emissivity;
    const double tau = (thermo->m_presence & CThermo::pfTransmission) ? thermo->m_transmission : 1.0;
    const double ambient = unit.ToKelvin(&thermo->m_ambient);
    const double atmosphere =
        (thermo->m_presence & CThermo::pfAtmosphere) ? unit.ToKelvin(&thermo->m_atmosphere) : kDefaultAtmosphereKelvin;
    return {tau * e, tau * (1 - e) * CompositionBlackBodySignal(ambient),
            (1 - tau) * CompositionBlackBodySignal(atmosphere)};
}

double TemperatureFromTerms(const ModelTerms& terms, double signal)
{
    // Written as a negated comparison so that NaN is refused too, along with a zero weight that
    // would divide by zero.
    if (!(terms.tauE > 0))
        return InvalidTemperature();
    const double object = (signal - terms.reflected - terms.atmosphere) / terms.tauE;
    // A signal no larger than the reflected and atmospheric parts leaves nothing for the object.
    // Raw 0 therefore reads as invalid as long as emissivity and transmission lie between 0 and 1,
    // which is what lets BuildPixels use 0 for empty pixels.
    if (!(object > 0) || !std::isfinite(object))
        return InvalidTemperature();
    // The inverse of CompositionBlackBodySignal: an object signal of about 266.6 gives 300 K.
    return kC2 / std::log(kC1 / object + 1);
}

double Identity(const CThermo*, const double* value)
{
    return *value;
}

double SignalToTemperature(const CThermo* thermo, const double* value)
{
    const double kelvin = CompositionTemperature(thermo, *value);
    // The invalid marker is returned before the unit conversion, which could turn it into an
    // ordinary looking number.
    return IsInvalidTemperature(kelvin) ? kelvin : CurrentTemperatureUnit().FromKelvin(&kelvin);
}

double TemperatureToSignal(const CThermo* thermo, const double* value)
{
    return CompositionSignal(thermo, CurrentTemperatureUnit().ToKelvin(value));
}

// P at whole temperatures of one unit, from the unit's 100 K to where P reaches 65535.
struct SignalTable
{
    // Temperature of entries[0] in the table's unit; entry i belongs to start + i.
    int start = 0;
    std::vector<double> entries;
};

const SignalTable& SignalTableOf(const _unit::Unit& unit)
{
    // Built once per unit; call_once makes concurrent first uses wait for one builder.
    static std::array<std::once_flag, 3> once;
    static std::array<SignalTable, 3> tables;
    // Keeps the index inside the two arrays, which have one slot for each of three units.
    const int index = std::clamp(unit.GetIndex(), 0, 2);
    std::call_once(once[index],
                   [&]
                   {
                       const double lowKelvin = 100.0;
                       // The curve solved for a signal of 65535, about 3618 K; hotter values
                       // saturate in RoundToRaw anyway.
                       const double highKelvin = kC2 / std::log(1 + kC1 / 65535.0);
                       // The cast truncates toward zero: 100 K is -173.15 degrees Celsius, so that
                       // table starts at -173.
                       const int start = static_cast<int>(unit.FromKelvin(&lowKelvin));
                       const int end = static_cast<int>(unit.FromKelvin(&highKelvin));
                       SignalTable& table = tables[index];
                       table.start = start;
                       table.entries.reserve(static_cast<size_t>(std::max(0, end - start + 1)));
                       for (int t = start; t <= end; ++t)
                       {
                           const double value = t;
                           table.entries.push_back(CompositionBlackBodySignal(unit.ToKelvin(&value)));
                       }
                   });
    return tables[index];
}

// Zero, negative and NaN signals become 0, and large ones stop at 65535. The limits are tested
// before the cast because converting an out-of-range double to WORD is undefined.
WORD RoundToRaw(double signal)
{
    if (!(signal > 0))
        return 0;
    if (signal >= 65535.0)
        return 65535;
    return static_cast<WORD>(std::round(signal));
}

} // namespace

// The curve P, rising with temperature: 300 K gives about 266.6, and 100 K gives about 0.02, which
// rounds to raw 0.
double CompositionBlackBodySignal(double kelvin)
{
    return kC1 / (std::exp(kC2 / kelvin) - 1);
}

// Forward model from object temperature to measured signal, undone by CompositionTemperature. With
// object, ambient and atmosphere all at 300 K the result is P(300), about 266.6, whatever the
// emissivity and transmission.
double CompositionSignal(const CThermo* thermo, double kelvin)
{
    const ModelTerms terms = TermsOf(thermo);
    return terms.tauE * CompositionBlackBodySignal(kelvin) + terms.reflected + terms.atmosphere;
}

double CompositionTemperature(const CThermo* thermo, double signal)
{
    return TemperatureFromTerms(TermsOf(thermo), signal);
}

// Interpolates linearly between whole degrees to spare BuildPixels an exponential for each pixel.
// In kelvin, with a table starting at 100, 300.25 takes 0.75 of entry 200 and 0.25 of entry 201.
// The argument must be in the current temperature unit.
double CompositionTableSignal(double temperature)
{
    const auto& unit = CurrentTemperatureUnit();
    const SignalTable& table = SignalTableOf(unit);
    if (std::isfinite(temperature))
    {
        // floor rather than a cast keeps the fraction between 0 and 1 below zero as well: -10.25
        // splits into -11 and 0.75.
        const double whole = std::floor(temperature);
        const double index = whole - table.start;
        // Tested as a double, before the cast to size_t, so negative or huge values never become
        // an index. The +1 is for the upper neighbour; the last entry itself goes to the exact
        // formula below.
        if (index >= 0 && index + 1 < static_cast<double>(table.entries.size()))
        {
            const size_t i = static_cast<size_t>(index);
            const double f = temperature - whole;
            return (1 - f) * table.entries[i] + f * table.entries[i + 1];
        }
    }
    return CompositionBlackBodySignal(unit.ToKelvin(&temperature));
}

// Reads from the file's current position. A read error that arrives as a CException just means the
// file is not of this type; the exception object is deleted here because it goes no further.
ECameraId CKaloTypeComposition::IsThermoPicture(CFile& file, int)
{
    try
    {
        CIStreamBinary in(&file);
        return NamesComposition(in) ? kCameraComposition : kNoCamera;
    }
    catch (CException* e)
    {
        e->Delete();
    }
    return kNoCamera;
}

void CKaloTypeComposition::EnumCameras(std::set<ECameraId>& cameras, ECameraId* defaultCamera)
{
    cameras.insert(kCameraComposition);
    if (defaultCamera)
        *defaultCamera = kCameraComposition;
}

BOOL CKaloTypeComposition::LoadFromStream(CThermo* thermo, IIStream* stream, unsigned flags)
{
    // Checked before the counter rises, so a refused call leaves it unchanged. The outermost
    // composition enters at 0 and the eighth level at 7; a ninth is refused.
    if (t_nesting >= kMaxNesting)
        AfxThrowArchiveException(CArchiveException::badIndex, stream->GetPath().GetString());
    ++t_nesting;
    // Lowers the counter on every way out, including the exceptions thrown below; a missed
    // decrement would shrink the depth left to later loads on this thread.
    struct Unnest
    {
        ~Unnest() { --t_nesting; }
    } unnest;

    if (IKaloAllocator* allocator = thermo->m_allocator)
        allocator->Free(thermo->m_raw);
    thermo->m_raw = nullptr;
    thermo->ResetHistograms();
    thermo->m_presence = 0;
    // Must be cleared before reading, because BuildComposite only adds flags and a metric flag
    // from an earlier load would otherwise survive.
    thermo->m_valueFlags = 0;

    int width = 0, height = 0;
    std::vector<CompositionLayoutEntry> entries;
    stream->BeginCompositeIn();
    CString key;
    while (stream->BeginRecordIn(key))
    {
        if (key == "composite_width")
            width = stream->ReadInt();
        else if (key == "composite_height")
            height = stream->ReadInt();
        else if (key == "thermo_layout")
        {
            // One placed component: its offsets plus a record named after the component's type.
            // The records may come in any order, and a second component record replaces the first.
            CompositionLayoutEntry entry;
            stream->BeginCompositeIn();
            CString name;
            while (stream->BeginRecordIn(name))
            {
                if (name == "left")
                    entry.left = stream->ReadInt();
                else if (name == "top")
                    entry.top = stream->ReadInt();
                else if (CKaloType* type = FindTypeByExactName(name))
                {
                    // A component that is a composition comes back into LoadFromStream here, which
                    // is what the nesting counter limits.
                    CRefcountPtr<CThermo> component = CThermo::Create();
                    if (!type->Load(component, stream, flags))
                    {
                        // The component type's message is copied to this type first, since the
                        // caller asks this type for the error and not the component's.
                        const CString text = type->GetLastError();
                        if (!text.IsEmpty())
                            SetLastError(text);
                        AfxThrowFileException(CFileException::genericException, -1, stream->GetPath().GetString());
                    }
                    entry.thermo = component;
                }
                else
                    stream->SkipRecord();
            }
            // Components off the canvas's top or left edge have no place on it.
            if (entry.thermo && entry.left >= 0 && entry.top >= 0)
                entries.push_back(std::move(entry));
        }
        else if (key == "imageinfo")
        {
            stream->BeginCompositeIn();
            CString name;
            while (stream->BeginRecordIn(name))
                if (!LoadThermoHeaderValue(thermo, stream, name))
                    stream->SkipRecord();
        }
        else
            stream->SkipRecord();
    }
    // Runs after all records are read, so their order in the file does not matter, and the type,
    // camera and size set there override whatever the imageinfo header supplied.
    if (!BuildComposite(thermo, entries, width, height))
        return FALSE;
    // Without lfPixels only the layout and header are filled in and m_raw stays null.
    if (flags & CKalo::lfPixels)
        BuildPixels(thermo);
    return TRUE;
}

// Checks the canvas against its components and hands the layout to the thermogram. The entries are
// moved from, so callers must not use them afterwards, and each must hold a component. On refusal
// the thermogram's size, type and user data are untouched.
BOOL CKaloTypeComposition::BuildComposite(CThermo* thermo, std::vector<CompositionLayoutEntry>& entries, int width,
                                          int height, bool allowBlank)
{
    auto data = std::make_unique<CompositionUserData>(std::move(entries));
    // 64-bit, because left + width from a damaged file can pass the int range: 2147483600 + 640
    // would wrap to a negative number and slip through the size check.
    int64_t right = 0, bottom = 0;
    bool metric = false;
    for (const CompositionLayoutEntry& e : data->m_entries)
    {
        right = std::max(right, int64_t{e.left} + std::max(0, e.thermo->m_width));
        bottom = std::max(bottom, int64_t{e.top} + std::max(0, e.thermo->m_height));
        metric = metric || (e.thermo->m_valueFlags & CThermo::vfTemperatureMetric);
    }
    // An empty canvas is accepted only on request, which CreateFromKaloImages makes and loading
    // does not.
    const bool blank = allowBlank && data->m_entries.empty() && width > 0 && height > 0;
    // The canvas has to reach the far edge of every component: one 640 wide at left 100 needs a
    // width of at least 740. The pixel count is multiplied in 64 bits, as 65536 x 65536 would wrap
    // in 32.
    if ((!blank && (right <= 0 || bottom <= 0)) || width < right || height < bottom ||
        int64_t{width} * height > kMaxCanvasPixels)
    {
        CInvalidArgException e;
        SetLastError(&e);
        return FALSE;
    }
    // The old layout goes only after all checks have passed; from here the thermogram owns the new
    // one.
    delete thermo->m_userData;
    thermo->m_userData = data.release();
    thermo->m_typeId = kTypeComposition;
    thermo->m_cameraId = kCameraComposition;
    thermo->m_valueFlags |= CThermo::vfEvenRawWidth;
    // One component with the metric flag is enough to set it for the whole composite.
    if (metric)
        thermo->m_valueFlags |= CThermo::vfTemperatureMetric;
    thermo->m_width = width;
    thermo->m_height = height;
    return TRUE;
}

// Needs a successful BuildComposite first, since the layout is used without a null test and the
// component sizes are taken to fit the canvas.
void CKaloTypeComposition::BuildPixels(CThermo* thermo)
{
    if (!thermo->AllocRawData())
        AfxThrowMemoryException();
    const int stride = thermo->RawDataWidth();
    // Canvas not covered by a component keeps raw 0, which reads back as invalid. The stride comes
    // from RawDataWidth and can differ from the width, so row offsets must use it.
    std::fill_n(thermo->m_raw, static_cast<size_t>(stride) * thermo->m_height, WORD{0});
    // Entries are painted in order, so where two overlap the later one wins, even with its invalid
    // pixels, which are written as 0.
    for (const CompositionLayoutEntry& entry : LayoutOf(thermo)->m_entries)
    {
        const CThermo* component = entry.thermo;
        if (!component->m_raw && !component->m_signal)
            continue;
        const CComponentView view(component);
        if (!view.Type())
            continue;
        // The component's temperatures as its camera saw them, before any correction.
        view.Get()->m_emissivity = 1.0;
        view.Get()->m_transmission = 1.0;
        view.Get()->m_correctionMode = 0;
        const int w = component->m_width;
        const int h = component->m_height;
        // Per call, not in the shared type object: two compositions may be built at once.
        std::vector<double> temperatures(static_cast<size_t>(w) * h);
        const RECT all{0, 0, w, h};
        view.Type()->RawToTemperature(view.Get(), temperatures.data(), w, &all);
        WORD* raw = thermo->m_raw;
        const int left = entry.left;
        const int top = entry.top;
        // Rows can run in parallel because each writes only its own canvas row and the
        // temperatures are just read. With top 10, left 5 and a stride of 100, component row 2
        // starts at raw index 1205.
        concurrency::parallel_for(0, h,
                                  [&](int y)
                                  {
                                      WORD* row = raw + static_cast<size_t>(top + y) * stride + left;
                                      const double* t = temperatures.data() + static_cast<size_t>(y) * w;
                                      for (int x = 0; x < w; ++x)
                                          row[x] = IsInvalidTemperature(t[x])
                                                       ? WORD{0}
                                                       : RoundToRaw(CompositionTableSignal(t[x]));
                                  });
    }
    StoreRawRange(thermo);
}

// The record name must already have been consumed by the caller, as happens when a component
// record is read inside another composition.
BOOL CKaloTypeComposition::Load(CThermo* thermo, IIStream* stream, unsigned flags)
{
    if (!thermo || !stream)
        return FALSE;
    return RunTypeOperation(*this, [&] { return LoadFromStream(thermo, stream, flags); });
}

BOOL CKaloTypeComposition::Load(CThermo* thermo, CFile& file, unsigned flags)
{
    if (!thermo)
        return FALSE;
    return RunTypeOperation(*this,
                            [&]
                            {
                                file.SeekToBegin();
                                CIStreamBinary in(&file);
                                if (!NamesComposition(in))
                                    AfxThrowArchiveException(CArchiveException::badIndex,
                                                             file.GetFilePath().GetString());
                                // Continues on the same reader, which now stands behind the record
                                // name.
                                return LoadFromStream(thermo, &in, flags);
                            });
}

// Builds a composition from images in memory. Images that are missing or have no area are left
// out, and if none remain the result is a blank canvas of the layout's size.
BOOL CKaloTypeComposition::CreateFromKaloImages(CThermo* thermo, const CompositeThermoLayout& layout, int)
{
    const CompositeImageList* list = layout.GetList();
    if (!thermo || !list)
        return FALSE;
    return RunTypeOperation(*this,
                            [&]
                            {
                                std::vector<CompositionLayoutEntry> entries;
                                entries.reserve(layout.Places().size());
                                for (const CompositeThermoLayout::Place& place : layout.Places())
                                {
                                    const CThermo* image = list->GetImage(place.index);
                                    if (!image || image->m_width <= 0 || image->m_height <= 0)
                                        continue;
                                    // Shared: compositions never write into their components.
                                    CRefcountPtr<CThermo> shared(const_cast<CThermo*>(image));
                                    // The reference taken here keeps the image alive when
                                    // BuildComposite deletes the target's previous layout, which
                                    // may hold the same image.
                                    entries.push_back(CompositionLayoutEntry{shared, place.rect.left, place.rect.top});
                                }
                                thermo->FreeBuffers();
                                if (!BuildComposite(thermo, entries, layout.GetWidth(), layout.GetHeight(), true))
                                    return FALSE;
                                BuildPixels(thermo);
                                return TRUE;
                            });
}

// Parameters cannot be updated inside an existing file; the call always fails and leaves a
// not-supported error as the last error.
BOOL CKaloTypeComposition::UpdateFileParameters(const CThermo*, const CString&)
{
    CNotSupportedException e;
    SetLastError(&e);
    return FALSE;
}

// Writes the keys that LoadFromStream looks for, so a renamed key has to change in both. The
// leading record name is left to the caller.
BOOL CKaloTypeComposition::SaveToStream(const CThermo* thermo, IOStream* stream)
{
    const CompositionUserData* layout = LayoutOf(thermo);
    if (!layout)
        AfxThrowInvalidArgException();
    stream->BeginCompositeOut();
    stream->BeginRecordOut("composite_width");
    stream->WriteInt(thermo->m_width);
    stream->BeginRecordOut("composite_height");
    stream->WriteInt(thermo->m_height);
    for (const CompositionLayoutEntry& entry : layout->m_entries)
    {
        stream->BeginRecordOut("thermo_layout");
        stream->BeginCompositeOut();
        stream->BeginRecordOut("left");
        stream->WriteInt(entry.left);
        stream->BeginRecordOut("top");
        stream->WriteInt(entry.top);
        CKaloType* type = entry.thermo ? CKalo::GetType(entry.thermo->m_typeId) : nullptr;
        // A component whose type cannot write to a stream is stored with its offsets only. On
        // loading, such an entry has no thermogram and is dropped.
        if (type && type->IsFeatureSupported(featureStream))
        {
            stream->BeginRecordOut(type->GetName().GetString());
            // The null temperatures argument is also what nested compositions receive; they ignore
            // it.
            if (!type->Save(entry.thermo, stream, nullptr))
            {
                // Returns with the composites still open, so the output written so far is
                // incomplete and has to be discarded.
                SetLastError(type->GetLastError());
                return FALSE;
            }
        }
        stream->EndCompositeOut();
    }
    stream->BeginRecordOut("imageinfo");
    stream->BeginCompositeOut();
    SaveThermoHeader(thermo, stream, FALSE);
    stream->EndCompositeOut();
    stream->EndCompositeOut();
    return TRUE;
}

BOOL CKaloTypeComposition::Save(const CThermo* thermo, IOStream* stream, const double*)
{
    if (!thermo || !stream)
        return FALSE;
    return RunTypeOperation(*this, [&] { return SaveToStream(thermo, stream); });
}

BOOL CKaloTypeComposition::Save(const CThermo* thermo, CFile& file, const double*)
{
    if (!thermo)
        return FALSE;
    return RunTypeOperation(*this,
                            [&]
                            {
                                COStreamBinary out(&file);
                                // Only the file form writes the name; in a stream, the enclosing
                                // record already carries it.
                                out.BeginRecordOut(kRecordName);
                                return SaveToStream(thermo, &out);
                            });
}

// Computes from the components rather than from the composite's raw values, so each keeps its own
// type's conversion and precision. The rectangle is in canvas coordinates and out begins at its
// top left corner.
void CKaloTypeComposition::RawToTemperature(const CThermo* thermo, double* out, int outStride, const RECT* rect)
{
    const int columns = std::max(0, int(rect->right - rect->left));
    const int rows = std::max(0, int(rect->bottom - rect->top));
    // Everything starts out invalid, so gaps between components and parts of the rectangle off the
    // canvas stay so. Only the requested columns are written, not the rest of the stride.
    for (int y = 0; y < rows; ++y)
        std::fill_n(out + static_cast<size_t>(y) * outStride, columns, InvalidTemperature());
    const CompositionUserData* layout = LayoutOf(thermo);
    if (!layout)
        return;
    // Same order as in BuildPixels, so overlaps resolve to the same component in both.
    for (const CompositionLayoutEntry& entry : layout->m_entries)
    {
        const CThermo* component = entry.thermo;
        if (!component || (!component->m_raw && !component->m_signal))
            continue;
        const RECT placed{entry.left, entry.top, entry.left + component->m_width, entry.top + component->m_height};
        const RECT cut{std::max(placed.left, rect->left), std::max(placed.top, rect->top),
                       std::min(placed.right, rect->right), std::min(placed.bottom, rect->bottom)};
        if (cut.left >= cut.right || cut.top >= cut.bottom)
            continue;
        const CComponentView view(component);
        if (!view.Type())
            continue;
        // Applied to the view, so the composite's corrections reach the conversion without
        // altering the shared component.
        CopyCorrection(thermo, view.Get());
        // The cut in the component's own coordinates. For a component at left 100 and a request
        // for columns 90 to 110, the cut is 100 to 110, own covers 0 to 10, and the target starts
        // 10 values into the output row.
        const RECT own{cut.left - entry.left, cut.top - entry.top, cut.right - entry.left, cut.bottom - entry.top};
        double* target = out + static_cast<size_t>(cut.top - rect->top) * outStride + (cut.left - rect->left);
        view.Type()->RawToTemperature(view.Get(), target, outStride, &own);
    }
}

// Inverts the signal curve for raw values in the composite's format, without the components.
// Rounding limits the result: near 300 K one raw step is about 0.23 K. raw is indexed by canvas
// position, while out starts at the rectangle's corner.
void CKaloTypeComposition::RawBufferToTemperature(const CThermo* thermo, const WORD* raw, int rawStride, double* out,
                                                  int outStride, const RECT* rect)
{
    const ModelTerms terms = TermsOf(thermo);
    const auto& unit = CurrentTemperatureUnit();
    for (int y = rect->top; y < rect->bottom; ++y)
        for (int x = rect->left; x < rect->right; ++x)
        {
            const double kelvin = TemperatureFromTerms(terms, raw[static_cast<size_t>(y) * rawStride + x]);
            out[static_cast<size_t>(y - rect->top) * outStride + (x - rect->left)] =
                IsInvalidTemperature(kelvin) ? kelvin : unit.FromKelvin(&kelvin);
        }
}

// Raw values of a composition already are signals, so no scaling takes place.
KaloConversion CKaloTypeComposition::GetRawToSignal(const CThermo*)
{
    return Identity;
}

KaloConversion CKaloTypeComposition::GetSignalToTemperature(const CThermo*)
{
    return SignalToTemperature;
}

KaloConversion CKaloTypeComposition::GetTemperatureToSignal(const CThermo*)
{
    return TemperatureToSignal;
}

// Unlike RoundToRaw this neither rounds nor limits, so a caller storing the result in a WORD must
// do both.
KaloConversion CKaloTypeComposition::GetSignalToRaw(const CThermo*)
{
    return Identity;
}

void CKaloTypeComposition::GetExtensions(const CThermo*, CString* extensions, CString* defaultExtension)
{
    FixedExtensions("ircomp", "ircomp", extensions, defaultExtension);
}

// Derived from the name Save writes first, which keeps the signature in step with the files.
BOOL CKaloTypeComposition::GetSignature(int* offset, int* length, int, CString* bytes)
{
    return LeadingRecordSignature(kRecordName, offset, length, bytes);
}

} // namespace quarnet
