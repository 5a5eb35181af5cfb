/*
 * Adds one temperature offset to every valid pixel it is given, either a constant or a value
 * computed by a script's calculator. The calculator is derived from the parameters and is rebuilt
 * whenever they are set or loaded. All four Apply methods pass through ApplyOffset, which finds
 * the offset, stores it in m_runOffset under a lock and runs the base class method, with
 * ComputeRect and ComputePixel doing the addition. Afterwards it notes the applied offset and a
 * script's reference pair in the filter list's metadata.
 */
#include "korvalis/filters/AnaFilterTempOffset.h"

#include "basalt/Stream.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaObject.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/FilterRun.h"
#include "korvalis/filters/TempOffsetScripts.h"
#include "korvalis/probes/ObjectMeasurement.h"

#include <cmath>

namespace quarnet
{
namespace
{
// The scale factor f of the current unit (display value = Kelvin x f + offset).
double UnitFactor()
{
    // Converting a difference of one Kelvin yields the factor without the unit's zero point: 1 for
    // Celsius, 1.8 for Fahrenheit.
    const double one = 1.0;
    return CurrentTemperatureUnit().DeltaFromKelvin(&one);
}

// The chain's record under the key as the class wanted; a new one replaces a missing record or
// one of another class.
template <class Record> Record& ChainRecord(AnaFilterList& chain, int key)
{
    // The cast also gives null for a missing record, so both cases lead to a new one. The returned
    // reference relies on the chain keeping its own count on the record after the local pointer is
    // gone.
    if (auto* record = dynamic_cast<Record*>(chain.GetMetadata(key)))
        return *record;
    CRefcountPtr<Record> record = new Record();
    chain.SetMetadata(key, record);
    return *record;
}
} // namespace

// --- class infos ---

AnaFilterTempOffset::ClassInfo& AnaFilterTempOffset::ClassInfo::Instance()
{
    static ClassInfo info;
    return info;
}

bool AnaFilterTempOffset::ClassInfo::IsOffered(int place) const
{
    return place == 0 || place == 2;
}

CRefcountPtr<AnaFilter> AnaFilterTempOffset::ClassInfo::Create(CWnd* parent, const CPoint* position,
                                                               FilterOutsideAccess* access) const
{
    if (!parent)
        return CRefcountPtr<AnaFilter>(new AnaFilterTempOffset());
    FilterTempOffsetParams params;
    // A confirmed dialog with empty parameters is treated like a cancelled one, so no filter
    // without effect is created from here.
    if (!RunOffsetDialog(parent, position, false, access, params) || params.IsEmpty())
        return {};
    return CRefcountPtr<AnaFilter>(new AnaFilterTempOffset(params));
}

// Differs from Create in passing on whether the object's analysis is locked and in producing the
// Const variant of the filter.
CRefcountPtr<AnaFilter> AnaFilterTempOffset::ClassInfo::CreateWithDialog(CWnd* parent, const CPoint* position,
                                                                         AnaObject* object,
                                                                         FilterOutsideAccess* access) const
{
    FilterTempOffsetParams params;
    if (!RunOffsetDialog(parent, position, IsAnalysisLocked(object), access, params) || params.IsEmpty())
        return {};
    return CRefcountPtr<AnaFilter>(new AnaFilterTempOffsetConst(params));
}

AnaFilterTempOffsetConst::ClassInfo& AnaFilterTempOffsetConst::ClassInfo::Instance()
{
    static ClassInfo info;
    return info;
}

CRefcountPtr<AnaFilter> AnaFilterTempOffsetConst::ClassInfo::Create(CWnd*, const CPoint*, FilterOutsideAccess*) const
{
    return CRefcountPtr<AnaFilter>(new AnaFilterTempOffsetConst());
}

// --- filters ---

AnaFilterTempOffset::AnaFilterTempOffset(const FilterTempOffsetParams& params)
    : AnaFilterTempOffset(&ClassInfo::Instance(), params)
{
}

AnaFilterTempOffset::AnaFilterTempOffset(const ClassInfo* info, const FilterTempOffsetParams& params)
    : NeighbourhoodFilter(info), m_params(params)
{
    RebuildCalculator();
}

// ClassInfo here is the one of the Const class, so the base part is built with the derived info
// while parameters and calculator are set up in the same way.
AnaFilterTempOffsetConst::AnaFilterTempOffsetConst(const FilterTempOffsetParams& params)
    : AnaFilterTempOffset(&ClassInfo::Instance(), params)
{
}

void AnaFilterTempOffset::SetParams(const FilterTempOffsetParams& params)
{
    m_params = params;
    RebuildCalculator();
}

void AnaFilterTempOffset::RebuildCalculator()
{
    // The result is null when scripts are switched off, and also when the script cannot be turned
    // into a calculator; ApplyOffset uses the constant offset in both cases. The script text stays
    // in the parameters and is still saved.
    m_calculator = m_params.use_script ? CreateTempOffsetCalculator(m_params.script) : nullptr;
}

CString AnaFilterTempOffset::GetName() const
{
    CString name = TranslateText("S0163", "Add Temperature") + ": ";
    if (m_params.use_script)
        name += FirstWord(m_params.script);
    else
        name += T2S(m_params.offset.GetType(), m_params.offset.GetValue(), -1);
    return name;
}

bool AnaFilterTempOffset::Edit(AnaObject* object, CWnd* parent, const CPoint* position, FilterOutsideAccess* access)
{
    // The class info supplies the dialog. The dialog works on a copy, and SetParams stores it only
    // after confirmation, so the calculator is rebuilt along with the parameters.
    const auto* info = dynamic_cast<const ClassInfo*>(GetClassInfo());
    FilterTempOffsetParams params = m_params;
    if (!info || !info->RunOffsetDialog(parent, position, IsAnalysisLocked(object), access, params))
        return false;
    SetParams(params);
    return true;
}

// Only a script that reads a measurement can refer to an object. Mode 1 asks whether there is any
// such reference, mode 0 whether it is the given one, matched by kind and index; other modes
// answer false.
bool AnaFilterTempOffset::RefersToObject(int mode, const ObjectMeasurementKey* id) const
{
    ObjectMeasurementKey measurement{};
    if (!m_calculator || !m_calculator->GetMeasurementId(measurement))
        return false;
    if (mode == 1)
        return true;
    return mode == 0 && id && measurement.kind == id->kind && measurement.index == id->index;
}

void AnaFilterTempOffset::Load(IIStream* stream)
{
    m_params = FilterTempOffsetParams();
    AnaFilter::Load(stream);
    // The calculator can be built only after the whole record is read, because the script and its
    // switch are separate keys.
    RebuildCalculator();
    // A stored script that no longer compiles (written by another version, edited by hand) would
    // otherwise fall back to the constant offset without a word.
    if (m_params.use_script && !m_params.script.IsEmpty() && !m_calculator)
    {
        CString error;
        ValidateOffsetScript(m_params.script, true, nullptr, error);
        ReportError(error + "\nThe stored script is not used; the constant offset applies.");
    }
}

void AnaFilterTempOffset::SaveValues(IOStream* stream) const
{
    stream->BeginRecordOut("delta");
    // Stored in Kelvin so that the file does not depend on the display unit: an offset of 9 in
    // Fahrenheit is written as 5, and LoadValue multiplies it by the factor of the unit current at
    // loading.
    stream->WriteDbl(m_params.offset.GetValue() / UnitFactor());
    // A temperature difference is all "delta" says; any other offset keeps its scale and kind.
    if (!(m_params.offset.GetType() == e_PixelTemperature && m_params.offset.GetFlag()))
    {
        // Written after "delta" so that, read back in the same order, the full offset replaces the
        // plain difference.
        stream->BeginRecordOut("offset");
        m_params.offset.Save(stream);
    }
    stream->BeginRecordOut("script");
    stream->WriteStr(m_params.script.GetString());
    stream->BeginRecordOut("use_script");
    stream->WriteBool(m_params.use_script ? 1 : 0);
}

bool AnaFilterTempOffset::LoadValue(IIStream* stream, const CString& key)
{
    if (key == "delta")
        m_params.offset = t_value(stream->ReadDbl() * UnitFactor(), e_PixelTemperature, true);
    else if (key == "offset")
        m_params.offset.Load(stream);
    else if (key == "script")
        m_params.script = stream->ReadStr();
    else if (key == "use_script")
        m_params.use_script = stream->ReadBool() ? 1 : 0;
    else
        return false;
    return true;
}

// --- application ---

template <class Frame> void AnaFilterTempOffset::ApplyOffset(FilterRun& run, Frame&& frame)
{
    // Held until the base method has finished, because the offset travels to the pixel methods
    // through a member. Two runs with different offsets on one filter would otherwise mix them.
    std::lock_guard guard(m_runLock);
    FilterOutsideAccess& access = run.GetAccess();
    double offset = 0.0;
    bool havePair = false;
    double measured = 0.0;
    double reference = 0.0;
    if (m_calculator)
    {
        offset = m_calculator->ComputeOffset(access, run.thermo);
        // A reference pair exists only with a calculator, and only for thermograms that support
        // the correction.
        havePair =
            SupportsReferenceCorrection(run.thermo) && m_calculator->GetReferencePair(access, measured, reference);
    }
    else
        offset = m_params.offset.ConvertTo(run.thermo).GetValue();

    // NaN fails the comparison: it changes nothing.
    if (std::fabs(offset) > kApplyThreshold)
    {
        m_runOffset = offset;
        frame();
    }

    // The pixels are already done at this point; without a metadata map or a list only the
    // bookkeeping is left out.
    if (!run.GetMetadataMap() || !run.list)
        return;
    if (offset != 0.0)
        ChainRecord<FilterTempOffsetMetadata>(*run.list, FilterTempOffsetMetadata::kKey).Add(offset);
    // Independent of the offset: a pair is recorded even if the script's offset came out as zero.
    if (havePair)
        ChainRecord<FilterIntensityOffsetMetadata>(*run.list, FilterIntensityOffsetMetadata::kKey)
            .Set(measured, reference);
}

void AnaFilterTempOffset::ApplyImage(double* values, double* work, int width, int height, FilterRun& run)
{
    // The qualified name calls the base version directly; an unqualified call would enter this
    // override again. If the offset does not exceed the threshold, the base method is not run at
    // all.
    ApplyOffset(run, [&] { NeighbourhoodFilter::ApplyImage(values, work, width, height, run); });
}

void AnaFilterTempOffset::ApplyPoint(AnaObject& object, double* values, double* final, int width, int height,
                                     FilterRun& run)
{
    // When the offset is too small to apply, this filter does not write to final either; the same
    // holds for areas and lines.
    ApplyOffset(run, [&] { NeighbourhoodFilter::ApplyPoint(object, values, final, width, height, run); });
}

void AnaFilterTempOffset::ApplyArea(AnaObject& object, double* values, double* final, int width, int height,
                                    FilterRun& run)
{
    ApplyOffset(run, [&] { NeighbourhoodFilter::ApplyArea(object, values, final, width, height, run); });
}

void AnaFilterTempOffset::ApplyLine(AnaObject& object, double* values, double* final, int width, int height,
                                    FilterRun& run)
{
    ApplyOffset(run, [&] { NeighbourhoodFilter::ApplyLine(object, values, final, width, height, run); });
}

void AnaFilterTempOffset::ComputeRect(const RECT& rect, const double* input, double* output, int width, int)
{
    // m_runOffset is meaningful only while ApplyOffset is running its frame, so this method must
    // not be called from elsewhere.
    const double offset = m_runOffset;
    ForEachRowRange(rect.top, rect.bottom,
                    [&](int first, int last)
                    {
                        for (int y = first; y < last; ++y)
                        {
                            const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
                            for (int x = rect.left; x < rect.right; ++x)
                            {
                                const double v = input[row + x];
                                // The marker for a missing temperature is passed on unchanged,
                                // since adding to it would make it look like a real value. A valid
                                // 300 with an offset of 1.5 becomes 301.5.
                                output[row + x] = IsInvalidTemperature(v) ? v : v + offset;
                            }
                        }
                    });
}

// Must follow the same rule as ComputeRect, so that a single point shows the value it has in the
// full image.
void AnaFilterTempOffset::ComputePixel(int x, int y, const double* input, double* output, int width, int)
{
    const size_t index = static_cast<size_t>(y) * static_cast<size_t>(width) + x;
    const double v = input[index];
    output[index] = IsInvalidTemperature(v) ? v : v + m_runOffset;
}
} // namespace quarnet
