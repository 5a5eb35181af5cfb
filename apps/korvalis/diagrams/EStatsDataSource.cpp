/*
 * Produces cell texts on demand: a provider sets the frame, fetches the object's entry and looks
 * up its property in the records that entry returns. Records are stored on the frames of the image
 * sequence under the entry's kind, while clones and the single loaded picture stay in the data
 * source. Dropping the picture and dropping the records are separate steps, so a change to an
 * object has to go through ClearObject or ForgetObject.
 */
#include "korvalis/diagrams/EStatsDataSource.h"

#include "basalt/DecimalByLocale.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/document/AnaObjectOwnerThermoDoc.h"
#include "korvalis/document/FilterOutsideAccessDoc.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoPicture.h"

namespace quarnet
{
CEStatsDataSource::Entry::Entry(CEStatsDataSource* source, AnaObject* object, int kind)
    : m_kind(kind), m_source(source), m_object(object)
{
}

CEStatsDataSource::Entry::~Entry() = default;

std::vector<AnaObjectPropertyInfo>& CEStatsDataSource::Entry::GetValues()
{
    ThermoDoc* doc = m_source->m_doc;
    ImageSequence* frames = doc->GetImageSequence();
    const int frame = m_source->m_frame;
    // The cast gives null both when the frame holds nothing under this kind and when it holds
    // something of another type; either way a new holder is stored below.
    auto* data = dynamic_cast<data_object*>(frames->GetFrameData(frame, m_kind));
    if (!data)
    {
        if (!frames->GetFrame(frame))
        {
            // Without a frame there is nowhere to keep records. The fallback list is emptied on
            // each use because callers get a writable reference to it.
            m_none.clear();
            return m_none;
        }
        data = new data_object;
        frames->SetFrameData(frame, m_kind, data);
    }
    // One clone serves all frames until DeleteClone, so later edits to the object reach the values
    // only once the clone has been dropped.
    if (!m_clone)
        m_clone.reset(m_object->Clone(m_source->m_owner.get()));
    // An empty list stands for "not computed yet". When the picture cannot be loaded the list
    // stays empty, and the next call tries again.
    if (data->records.empty() && m_clone)
    {
        ThermoPicture* picture = m_source->GetFramePicture();
        CThermo* thermo = picture ? picture->GetThermo() : nullptr;
        if (thermo)
        {
            ++m_source->m_evaluations;
            FilterOutsideAccessDoc access(doc, thermo);
            picture->ApplyObjectFilters(m_clone.get(), doc->GetFilterList(), &access);
            m_clone->GetProperties(data->records);
        }
    }
    return data->records;
}

CEStatsDataSource::CEStatsDataSource(ThermoDoc* doc)
    : m_doc(doc), m_owner(std::make_unique<AnaObjectOwnerThermoDoc>(doc, true)),
      m_allocator(doc ? doc->GetSharedAllocator() : nullptr)
{
}

CEStatsDataSource::~CEStatsDataSource()
{
    // Each pass erases the entry it names, which ends the loop. Entries also have records on the
    // document's frames, so the document must still exist when the data source is destroyed.
    while (!m_entries.empty())
        ForgetObject(m_entries.begin()->first);
}

void CEStatsDataSource::SetFrame(int frameIndex)
{
    // With frame 4 set, asking for 4 again keeps the picture and asking for 5 drops it. Reading
    // the grid row by row therefore loads far fewer pictures than reading it column by column.
    if (frameIndex != m_frame)
        m_picture = nullptr;
    m_frame = frameIndex;
}

ThermoPicture* CEStatsDataSource::GetFramePicture()
{
    // A failed load leaves the pointer null, so the next call tries again.
    if (!m_picture && m_doc)
    {
        FrameLoadContext context;
        context.flags = 1;
        context.allocator = static_cast<ThermoDocAllocator*>(m_allocator);
        m_picture = m_doc->CreateFramePicture(m_frame, context);
    }
    return m_picture;
}

CEStatsDataSource::Entry* CEStatsDataSource::GetEntry(AnaObject* object, bool create)
{
    auto found = m_entries.find(object);
    if (found != m_entries.end())
        return found->second.get();
    if (!create || !object || !m_doc)
        return nullptr;
    // The serial drawn here becomes the entry's kind, the key under which this object's records
    // are stored on the frames.
    auto entry = std::make_unique<Entry>(this, object, m_doc->GetImageSequence()->NextSerial());
    Entry* made = entry.get();
    m_entries.emplace(object, std::move(entry));
    return made;
}

void CEStatsDataSource::ForEachFrameData(int kind, bool remove)
{
    ImageSequence* frames = m_doc->GetImageSequence();
    if (remove)
    {
        frames->ClearFrameData(kind);
        return;
    }
    // The holders stay on their frames and just lose their records, which makes GetValues compute
    // them again. Frames without a holder are passed over.
    for (int i = 0; i < frames->GetFrameCount(); ++i)
        if (auto* data = dynamic_cast<data_object*>(frames->GetFrameData(i, kind)))
            data->records.clear();
}

void CEStatsDataSource::ForgetObject(AnaObject* object)
{
    auto found = m_entries.find(object);
    if (found == m_entries.end())
        return;
    found->second->DeleteClone();
    // The kind is read from the entry, so the frames must be cleared before the entry is erased.
    ForEachFrameData(found->second->GetKind(), true);
    m_entries.erase(found);
}

void CEStatsDataSource::ClearObject(AnaObject* object)
{
    // No entry is created here: an object that was not evaluated yet has nothing to clear.
    Entry* entry = GetEntry(object, false);
    if (!entry)
        return;
    entry->DeleteClone();
    ForEachFrameData(entry->GetKind(), false);
}

void CEStatsDataSource::ClearAll()
{
    // ClearObject neither adds nor erases entries, so the iteration stays valid; ForgetObject
    // would break it.
    for (auto& entry : m_entries)
        ClearObject(entry.first);
}

void CEStatsDataSource::OnAppMessage(const AppMessage& message)
{
    if (!m_doc)
        return;
    // Messages from other documents must not cost this one its loaded picture.
    const bool fromDocument = message.source == static_cast<AppMessageSender*>(m_doc) ||
                              message.source == static_cast<AppMessageSender*>(m_doc->GetImageSequence());
    if (!fromDocument)
        return;
    switch (message.code)
    {
    case AppMsg::ImagesInserted:
    case AppMsg::ImagesRemoving:
    case AppMsg::ImagesRemoved:
    case AppMsg::SortOrderChanged:
    case AppMsg::CompositeOrMaskChanged:
        // Records already computed are left alone here; they are emptied through ClearObject or
        // ClearAll.
        m_picture = nullptr;
        break;
    default:
        break;
    }
}

CEStatsTextProvider::CEStatsTextProvider(AnaObject* object, const CString& propertyId, CEStatsDataSource* source)
    : m_object(object), m_propertyId(propertyId), m_source(source)
{
}

CString CEStatsTextProvider::GetText(int row)
{
    // Row 0 gets an empty text as well, its caption coming from GetCaption. Row 5 reads frame 4.
    if (row < 1 || !m_source || !m_object)
        return CString();
    m_source->SetFrame(row - 1);
    CEStatsDataSource::Entry* entry = m_source->GetEntry(m_object, true);
    if (!entry)
        return CString();
    std::vector<AnaObjectPropertyInfo>& records = entry->GetValues();
    const int count = static_cast<int>(records.size());
    // The position found last time is tried first, which spares a search while the records keep
    // their layout. It is checked anew each time because another frame may have fewer records:
    // position 3 in a list of 3 fails the range test and leads to a search.
    if (m_lastPosition < 0 || m_lastPosition >= count ||
        records[static_cast<size_t>(m_lastPosition)].id != m_propertyId)
    {
        m_lastPosition = -1;
        for (int i = 0; i < count; ++i)
            if (records[static_cast<size_t>(i)].id == m_propertyId)
            {
                m_lastPosition = i;
                break;
            }
        if (m_lastPosition < 0)
            return CString();
    }
    AnaObjectPropertyInfo& record = records[static_cast<size_t>(m_lastPosition)];
    // The formatted text is kept in the record, so repeated requests for a cell format it once. It
    // disappears with the record when the values are cleared.
    if (record.text2.IsEmpty())
    {
        CDecimalByLocale decimals(0);
        AnaObjectOwner* owner = m_object->GetOwner();
        record.text2 = FormatPropertyValue(m_object->GetThermo(), owner ? owner->GetReferenceTemperature() : nullptr,
                                           record, false);
    }
    return record.text2;
}

CString CEStatsTextProvider::GetCaption()
{
    // The object itself is asked, not a frame's records, so a caption needs neither a picture nor
    // an evaluation.
    AnaObjectPropertyInfo info;
    if (!m_object || !m_object->GetPropertyInfo(m_propertyId, info))
        return CString();
    return info.caption;
}
} // namespace quarnet
