/*
 * Takes snapshots of a document's analysis state that can be probed apart from the document. A
 * snapshot copies the correction, reference temperature, range, filters and extrema parameters,
 * and clones the measuring objects with the links between them. The clones are plain pointers that
 * the snapshot deletes itself. Clone sets the thermogram of the new snapshot before CopyFrom runs,
 * since the correction and the filters are copied against it.
 */
#include "korvalis/probes/ThermoDocProbedData.h"

#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/document/AnalysisExtrema.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/ThermoCorrectionScope.h"
#include "korvalis/probes/AnaObjectOwnerProbedThermoDoc.h"

namespace quarnet
{
namespace
{
// Type and index together identify the counterpart, so this relies on clones keeping both from
// their source.
AnaObject* FindClone(const std::vector<AnaObject*>& clones, const AnaObject* source)
{
    for (AnaObject* clone : clones)
        if (clone->GetType() == source->GetType() && clone->GetIndex() == source->GetIndex())
            return clone;
    return nullptr;
}
} // namespace

CThermo* ThermoDocProbedData::GetThermoPtr()
{
    CRefcountPtr<CThermo> thermo;
    GetThermo(thermo);
    // The data keeps its thermogram, so the plain pointer outlives this reference.
    return thermo;
}

// An object must match the key even when there is nothing to convert: with either array null the
// result still tells whether the object and a thermogram were found. Otherwise both arrays must
// hold count elements.
bool ThermoDocProbedData::TemperaturesToIntensities(const ObjectMeasurementKey& key, CThermo* thermo,
                                                    const double* temperatures, int count, double* intensities)
{
    if (!thermo)
        thermo = GetThermoPtr();
    AnaObject* object = FindObjectByMeasurementId(key, GetObjects());
    if (!object || !thermo)
        return false;
    // Without an emissivity filter anywhere the thermogram's own parameters convert.
    ThermoCorrectionScope scope(thermo, FindEmissivityFilterInList(object, GetFilterList()));
    if (temperatures && intensities)
        for (int i = 0; i < count; ++i)
            intensities[i] = thermo->T2I(temperatures[i]);
    return true;
}

// Works in two passes, because an object may link to one that comes later in the list, so every
// clone has to exist before links are made. The caller owns the clones and releases them with
// DeleteProbedObjects.
void CloneMeasuringObjects(const std::vector<AnaObject*>& source, AnaObjectOwner* owner,
                           std::vector<AnaObject*>& target)
{
    // This only drops the pointers, so clones still held in target must be deleted beforehand. It
    // also means source and target must be different vectors.
    target.clear();
    for (const AnaObject* object : source)
        if (IsMeasuringObject(object))
            if (AnaObject* clone = object->Clone(owner))
            {
                // A clone is placed as its source is (lookups by name take placed objects only).
                clone->SetStateBit(AnaObject::e_StateComplete, object->TestState(AnaObject::e_StateComplete));
                target.push_back(clone);
            }
    for (const AnaObject* object : source)
    {
        if (!IsMeasuringObject(object))
            continue;
        AnaObject* clone = FindClone(target, object);
        if (!clone)
            continue;
        // A link to an object that was not cloned is dropped: if A links to B and to an object
        // that does not measure, the clone of A links only to the clone of B.
        for (const AnaObject* linked : object->GetLinkedObjects())
            if (AnaObject* linkedClone = linked ? FindClone(target, linked) : nullptr)
                clone->Link(linkedClone, true);
    }
}

void DeleteProbedObjects(std::vector<AnaObject*>& objects)
{
    for (AnaObject* object : objects)
        delete object;
    // Emptying the list keeps deleted pointers from being reached and makes a second call
    // harmless.
    objects.clear();
}

// The range is created at once, because CopyFrom dereferences the range of its source.
ThermoDocProbedDataCopy::ThermoDocProbedDataCopy()
    : m_rangeOI(new ImageRangeOI()), m_owner(std::make_unique<AnaObjectOwnerProbedThermoDoc>(this))
{
}

// Delegating first means the object counts as constructed before the body runs, so the destructor
// still cleans up if a step below throws. Without a document the snapshot stays empty.
ThermoDocProbedDataCopy::ThermoDocProbedDataCopy(ThermoDoc* document) : ThermoDocProbedDataCopy()
{
    if (!document)
        return;
    // Set before the rest, as the correction and the filter list are copied with it as an
    // argument.
    m_thermo = document->GetThermo();
    m_imageIndex = document->GetSelectedImageIndex();
    m_imageMask = document->GetImageMask();
    if (const CCorrectParameterSet* correction = document->GetCorrectParameterSet(nullptr))
        m_correction.Recreate(m_thermo, *correction, 1);
    const CReferenceTemperature& reference = document->GetReferenceTemperature();
    m_reference.SetEnabled(reference.GetEnabled());
    m_reference.SetTemperature(reference.GetTemperature());
    if (const ImageRangeOI* range = document->GetRangeOI())
        m_rangeOI = new ImageRangeOI(*range);
    if (const AnaFilterList* filters = document->GetFilterList())
        CopyFilterList(m_filters, *filters, m_thermo);
    CloneMeasuringObjects(document->GetAnalysisObjects()->GetObjects(), m_owner.get(), m_objects);
    m_extrema = document->GetAnalysisExtrema()->GetParameters();
}

ThermoDocProbedDataCopy::~ThermoDocProbedDataCopy()
{
    // The objects first: their filters belong to the list's context.
    DeleteProbedObjects(m_objects);
    m_filters.RemoveAll();
}

// Leaves m_thermo alone, so the caller must have set it. The object list should be empty on entry,
// as it is in a new copy, because cloning does not delete earlier entries.
void ThermoDocProbedDataCopy::CopyFrom(ThermoDocProbedDataCopy& source)
{
    m_imageIndex = source.m_imageIndex;
    m_imageMask = source.m_imageMask;
    m_correction.Recreate(m_thermo, source.m_correction, 1);
    m_reference.SetEnabled(source.m_reference.GetEnabled());
    m_reference.SetTemperature(source.m_reference.GetTemperature());
    m_rangeOI = new ImageRangeOI(*source.m_rangeOI);
    CopyFilterList(m_filters, source.m_filters, m_thermo);
    CloneMeasuringObjects(source.m_objects, m_owner.get(), m_objects);
    m_extrema = source.m_extrema;
}

CRefcountPtr<ThermoDocProbedData> ThermoDocProbedDataCopy::Clone()
{
    CRefcountPtr<ThermoDocProbedDataCopy> copy(new ThermoDocProbedDataCopy());
    copy->m_thermo = m_thermo;
    // A snapshot without a thermogram copies as an empty one.
    if (m_thermo)
        copy->CopyFrom(*this);
    return CRefcountPtr<ThermoDocProbedData>(static_cast<ThermoDocProbedData*>(copy));
}
} // namespace quarnet
