/*
 * Keeps the automatic hot and cold spots of a document in step with its picture and settings.
 * Application messages either start an update at once, as a presented frame does, or leave a
 * pending level for the next idle message. An update seeks the points, makes spots numbered by
 * rank, and replaces the old ones by matching these numbers, with its own reception switched off.
 * A spot that is deleted lowers the number sought, and on request the automatic spots become
 * ordinary manual ones. The settings are written and read along with the document's collection.
 */
#include "korvalis/document/AnalysisExtrema.h"

#include "basalt/Stream.h"
#include "kalo/core/CompositeThermo.h"
#include "kalo/core/CorrectParameterSet.h"
#include "kalo/core/Thermo.h"
#include "korvalis/analysis/AnaLabelObj.h"
#include "korvalis/analysis/AnaObjectQueries.h"
#include "korvalis/analysis/AnaPointObj.h"
#include "korvalis/analysis/ExtremaSeek.h"
#include "korvalis/analysis/ImageRangeOI.h"
#include "korvalis/analysis/UndoHistory.h"
#include "korvalis/document/Collection.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/ThermoCorrectionScope.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// Messages of the application bus this object reacts to or sends.
constexpr int kMsgObjectAdded = AppMsg::ObjectAdded;
constexpr int kMsgExtremaRecreated = AppMsg::ExtremaRecreated;

// Switches the subscriber's reception off for the length of a scope: the spots this object adds,
// moves and removes announce themselves, and those announcements must not come back to it.
class ReceptionPause
{
public:
    explicit ReceptionPause(AppMessageSubscriber& subscriber)
        : m_subscriber(subscriber), m_before(subscriber.IsReceiving())
    {
        // The former state is remembered and put back by the destructor, so a pause inside a pause
        // does not switch reception on too early.
        m_subscriber.EnableReceiving(0);
    }
    ~ReceptionPause() { m_subscriber.EnableReceiving(m_before); }
    ReceptionPause(const ReceptionPause&) = delete;
    ReceptionPause& operator=(const ReceptionPause&) = delete;

private:
    AppMessageSubscriber& m_subscriber;
    int m_before;
};

// Hot and cold differ only by number: everything below kFirstColdIndex is hot. A hot rank that
// reached that index would count as cold.
bool IsHotExtremaSpot(const AnaObject* object)
{
    return IsExtremaSpot(object) && object->GetIndex() < AnaPointObj::kFirstColdIndex;
}

bool IsColdExtremaSpot(const AnaObject* object)
{
    return IsExtremaSpot(object) && object->GetIndex() >= AnaPointObj::kFirstColdIndex;
}

// Announces objects added as one batch: parameter 1 while more follow, 0 for the last.
void AnnounceAdded(ThermoDoc* document, const std::vector<AnaObject*>& objects)
{
    // Three objects are sent with 1, 1 and 0; an empty list sends nothing.
    for (size_t i = 0; i < objects.size(); ++i)
        document->SendAppMessage(kMsgObjectAdded, i + 1 < objects.size() ? 1 : 0, objects[i]);
}

void InvalidateInView(AnaObjectOwner* owner, const std::vector<AnaObject*>& objects)
{
    if (AnaObjectView* view = owner ? owner->GetView() : nullptr)
        for (AnaObject* object : objects)
            view->InvalidateObject(object, 0);
}

// The set of the composite image's part that holds the point: its rectangle, or none when the
// part has no per-image settings.
ExtremaSeekParameters* SettingsAt(ExtremaParameters& settings, const CompositeThermo* composite,
                                  const CRect& imageRect, const CPoint& point, CRect& rect)
{
    // The result points into the settings passed in, so the caller changes its own copy through
    // it. With common settings the rectangle is the whole image.
    if (!settings.individualImages)
    {
        rect = imageRect;
        return &settings.common;
    }
    // Without a composite, or with a single image, the first per-image set applies to the whole
    // image.
    int image = 0;
    rect = imageRect;
    if (composite && composite->GetImageCount() > 1)
    {
        image = composite->GetImageSource(point.x, point.y);
        if (image < 0 || image >= composite->GetImageCount())
            return nullptr;
        rect = composite->Images()[static_cast<size_t>(image)].rect;
    }
    // There may be fewer sets than images; an image beyond the last set has none.
    if (image >= static_cast<int>(settings.images.size()))
        return nullptr;
    return &settings.images[static_cast<size_t>(image)];
}
} // namespace

AnalysisExtrema::AnalysisExtrema(ThermoDoc* document) : AppMessageSubscriber(1), m_document(document)
{
    // Paired with the Unregistry call in the destructor; the two must stay matched.
    IPersistentFactory::Registry(GetFactory());
}

AnalysisExtrema::~AnalysisExtrema()
{
    IPersistentFactory::Unregistry(GetFactory());
}

// New settings take effect at once and do not wait for the idle message. No undo entry is made
// here.
void AnalysisExtrema::SetParameters(const ExtremaParameters& parameters)
{
    m_parameters = parameters;
    Update(5);
}

void AnalysisExtrema::SchedulePending(int level)
{
    // The highest level asked for wins: 5 followed by 0 stays 5. The value -1 means that nothing
    // is waiting, so even level 0 counts as a request.
    m_pending = std::max(m_pending, level);
}

// Both lists are cleared first. Without a thermogram or settings they stay empty, which makes the
// update take away every automatic spot.
void AnalysisExtrema::Seek(CThermo* thermo, std::vector<CPoint>& hot, std::vector<CPoint>& cold)
{
    hot.clear();
    cold.clear();
    if (!thermo || m_parameters.IsEmpty())
        return;
    // The document's corrections count while seeking; the thermogram gets its own back after.
    std::unique_ptr<CompositeCorrectionScope> corrections;
    // The pointer is declared outside the condition so that the corrections last through the seek
    // and end when the function returns.
    if (const CCorrectParameterSet* set = m_document->GetCorrectParameterSet())
        corrections = std::make_unique<CompositeCorrectionScope>(thermo, *set);
    double low = 0;
    double high = 0;
    // Without a range object, or when it gives no limits, both bounds are 0.
    if (ImageRangeOI* range = m_document->GetRangeOI(); !range || !range->GetLimitRange(thermo, low, high))
        low = high = 0;
    DocumentExtremaSeekArea area(m_document->GetAnalysisObjects());
    // The composite on show describes the current thermogram only.
    const CompositeThermo* shown = m_document->GetCompositeImage();
    // The composite is used if it has several images and its first is this very thermogram.
    // Otherwise a temporary composite of the thermogram alone stands in, which lives until the
    // call is over.
    if (shown && shown->GetImageCount() > 1 && shown->GetImage(0) == thermo)
        SeekExtrema(m_parameters, low, high, &area, *shown, hot, cold);
    else
        SeekExtrema(m_parameters, low, high, &area, CompositeThermo(thermo), hot, cold);
}

void AnalysisExtrema::Update(int level)
{
    // This pass covers whatever was waiting; without the reset every idle message would run it
    // again.
    m_pending = -1;
    ReceptionPause pause(*this);
    CThermo* thermo = m_document->GetThermo();
    std::vector<CPoint> hotPoints;
    std::vector<CPoint> coldPoints;
    Seek(thermo, hotPoints, coldPoints);

    AnaObjectOwner* owner = m_document->GetAnaObjectOwner();
    const auto build = [&](const std::vector<CPoint>& points, int firstIndex)
    {
        // The number of a spot is its rank in the result: the third hot point gets kFirstHotIndex
        // + 2. The spots are measured before they enter the list. They belong to ReplaceSpots from
        // there on.
        std::vector<AnaPointObj*> spots;
        spots.reserve(points.size());
        for (size_t i = 0; i < points.size(); ++i)
        {
            auto* spot = new AnaPointObj(owner, firstIndex + static_cast<int>(i), points[i]);
            spot->OnAdded();
            spot->Calculate(thermo);
            spots.push_back(spot);
        }
        return spots;
    };
    // Spots that follow the picture are no change of the user's: moving them must not ask for a
    // save when the document is closed.
    const BOOL modified = m_document->IsModified();
    ReplaceSpots(build(hotPoints, AnaPointObj::kFirstHotIndex), true, level);
    ReplaceSpots(build(coldPoints, AnaPointObj::kFirstColdIndex), false, level);
    // Clears the flag only if this pass raised it; changes that were unsaved before keep theirs.
    if (!modified && m_document->IsModified())
        m_document->SetModifiedFlag(FALSE);
}

// Takes over the spots it is given and touches only the kind asked for. Spots are matched by
// index, not by place: if five were shown and three are found, ranks 0 to 2 move and the last two
// go. An empty list removes the whole kind.
void AnalysisExtrema::ReplaceSpots(std::vector<AnaPointObj*> spots, bool hot, int level)
{
    AnalysisObjects* list = m_document->GetAnalysisObjects();
    AnaObjectOwner* owner = m_document->GetAnaObjectOwner();
    const auto ofKind = hot ? &IsHotExtremaSpot : &IsColdExtremaSpot;
    const auto foundAgain = [&spots](const AnaObject* object)
    {
        return std::any_of(spots.begin(), spots.end(),
                           [object](const AnaPointObj* spot) { return spot->GetIndex() == object->GetIndex(); });
    };

    // 1. Spots no longer found go, with their labels.
    std::vector<AnaObject*> removed;
    // The objects are gathered first and removed after the loop, because removing them here would
    // change the list being walked.
    for (AnaObject* object : list->GetObjects())
        if (ofKind(object) && !foundAgain(object))
        {
            removed.push_back(object);
            if (AnaObject* label = list->FindLabel(object))
                removed.push_back(label);
        }
    if (!removed.empty())
    {
        // The area must be collected while the objects are still in the document; it is refreshed
        // once they are gone.
        const DirtyArea area = m_document->CollectDirtyArea(removed);
        InvalidateInView(owner, removed);
        list->RemoveObjects(removed, true);
        m_document->RefreshArea(area, {});
    }

    // 2. Spots found again at the same rank move there; their labels and measurements follow.
    std::vector<AnaObject*> added;
    for (AnaPointObj* spot : spots)
    {
        AnaObject* existing = list->FindObject(spot->GetIndex(), ofKind);
        if (existing)
        {
            // The spot already in the list stays the same object and takes the new position; the
            // new one was needed for nothing else and is deleted.
            list->MoveSpotTo(existing, spot->GetPosition(), level);
            delete spot;
        }
        else
            added.push_back(spot);
    }

    // 3. The others are new, each with the label that new objects get when labels are on.
    const size_t newSpots = added.size();
    for (size_t i = 0; i < newSpots; ++i)
        if (AnaLabelObj* label = CreateLabelIfEnabled(added[i]))
        {
            label->OnAdded();
            added.push_back(label);
        }
    if (!added.empty())
    {
        // The objects enter the list before the announcement, so that a receiver finds them there.
        list->AddObjects(added);
        m_document->RefreshArea(m_document->CollectDirtyArea(added), added);
        AnnounceAdded(m_document, added);
    }
}

void AnalysisExtrema::OnSpotRemoved(AnaObject* object)
{
    // Deleting an automatic spot lowers the number sought, or the next pass would fill the gap
    // again. A removal during a reset or while the collection loads is not counted.
    if (!IsExtremaSpot(object))
        return;
    if (m_collectionResetting)
        return;
    if (CCollection* collection = m_document->GetCollection(); collection && collection->IsLoading())
        return;
    // Comes before the settings are looked at, so the spots are sought again even if the number
    // stays as it is.
    SchedulePending(0);
    const CPoint position = object->GetRect().TopLeft();
    ExtremaParameters next = m_parameters;
    CRect rect;
    ExtremaSeekParameters* settings =
        SettingsAt(next, m_document->GetCompositeImage(), m_document->GetImageRect(), position, rect);
    if (!settings)
        return;
    const auto countInside = [&](bool (*ofKind)(const AnaObject*))
    {
        // The removed spot is left out explicitly, so the count is right whether or not it is
        // still in the list.
        return m_document->GetAnalysisObjects()->CountObjects(
            [&](const AnaObject* o) { return ofKind(o) && o != object && rect.PtInRect(o->GetRect().TopLeft()); });
    };
    // Hot and cold share one number, so the smaller count wins. With 3 of each, deleting a hot
    // spot leaves 2 hot and 3 cold: the number becomes 2 and stays 2 in the second test, for the
    // cold spots too.
    if (settings->seekHot)
        settings->spotsNumber = std::min(settings->spotsNumber, countInside(&IsHotExtremaSpot));
    if (settings->seekCold)
        settings->spotsNumber = std::min(settings->spotsNumber, countInside(&IsColdExtremaSpot));
    // No undo entry when nothing changed, for example when as many spots remain as are sought.
    if (next == m_parameters)
        return;
    const ExtremaParameters previous = m_parameters;
    m_parameters = next;
    // The history gets the settings from before the deletion, the state an undo has to return to.
    m_document->GetUndoHistory()->AddExtremaChange(previous);
}

void AnalysisExtrema::ConvertSpots()
{
    ReceptionPause pause(*this);
    AnalysisObjects* list = m_document->GetAnalysisObjects();
    std::vector<AnaObject*> spots;
    list->CollectObjects(spots, [](const AnaObject* o) { return IsExtremaSpot(o); });
    if (!spots.empty())
    {
        std::vector<AnaObject*> labels;
        // Looked up while the spots are still in the list; the entry is null for a spot without a
        // label, so that both lists keep the same positions.
        for (AnaObject* spot : spots)
            labels.push_back(list->FindLabel(spot));
        const DirtyArea area = m_document->CollectDirtyArea(spots);
        // Taken out from the last, so that no spot left behind is renumbered meanwhile.
        for (size_t i = spots.size(); i-- > 0;)
            list->RemoveObject(spots[i], i == 0, false);
        for (size_t i = 0; i < spots.size(); ++i)
        {
            AnaObject* spot = spots[i];
            // Each spot is added before the next number is asked for, so that two spots do not get
            // the same one. The label follows once its spot is back in the list.
            spot->SetIndex(list->NextFreeIndex([](const AnaObject* o) { return IsManualSpot(o); }));
            list->AddObject(spot);
            if (labels[i])
                list->AttachLabel(spot, labels[i]);
        }
        m_document->RefreshArea(area, spots);
        AnnounceAdded(m_document, spots);
    }
    // Done even when there were no spots. With the settings still on, the next update would place
    // new automatic spots beside the converted ones.
    m_parameters.SwitchOff();
    m_document->SendAppMessage(kMsgExtremaRecreated, 0, nullptr);
}

void AnalysisExtrema::OnAppMessage(const AppMessage& message)
{
    // Only the cases for objects may use this pointer; other messages may carry something else or
    // nothing.
    auto* object = static_cast<AnaObject*>(message.data);
    const auto concernsSeeking = [this, object]
    {
        // A message without an object may concern anything, so it counts. Otherwise only an area
        // of this document that the settings refer to matters.
        if (!object)
            return true;
        if (object->GetOwner() != m_document->GetAnaObjectOwner())
            return false;
        return IsAreaObject(object) && m_parameters.UsesArea(object->GetIndex());
    };
    switch (message.code)
    {
    case AppMsg::CollectionWriting:
        // Other collections may be written too; only this document's own, with a stream open for
        // saving, gets the settings.
        if (CCollection* collection = m_document->GetCollection();
            collection && message.source == collection && collection->GetSaveStream())
            Save(collection->GetSaveStream());
        break;
    case AppMsg::CollectionRead:
        SchedulePending(0);
        break;
    // A reset takes every object away, the automatic spots too: that is no deletion by the user,
    // and the settings stay. The spots come back at the next idle moment.
    case AppMsg::CollectionResetting:
        // Makes OnSpotRemoved ignore the removals until the reset is over.
        m_collectionResetting = true;
        break;
    case AppMsg::CollectionReset:
        m_collectionResetting = false;
        SchedulePending(0);
        break;
    case AppMsg::FramePresented:
        Update(0);
        break;
    case AppMsg::Idle:
        if (m_pending >= 0)
            Update(m_pending);
        break;
    case AppMsg::ObjectAdded:
    case AppMsg::ObjectChanged:
        // Only noted here: a batch of added or changed areas leads to one pass at the next idle
        // message.
        if (concernsSeeking())
            SchedulePending(5);
        break;
    case AppMsg::ObjectRemoved:
        if (concernsSeeking())
            SchedulePending(5);
        // The check for null is needed again, since a missing object passes the test above.
        if (object && object->GetOwner() == m_document->GetAnaObjectOwner())
            OnSpotRemoved(object);
        break;
    case AppMsg::SpotSeekChanged:
        if (object && object->GetOwner() == m_document->GetAnaObjectOwner())
        {
            ConvertSpots();
            // Unlike an update, the conversion is a change that has to be saved, so the flag is
            // set on purpose.
            m_document->SetModifiedFlag(TRUE);
        }
        break;
    default:
        break;
    }
}

void AnalysisExtrema::Save(IOStream* stream) const
{
    // Empty settings write no record at all.
    if (!m_parameters.IsEmpty())
        IPersistentStatic::Save(stream);
}

void AnalysisExtrema::Load(IIStream* stream)
{
    // Reset first, because LoadImpl appends the per-image sets; a second load would otherwise add
    // to the old ones.
    m_parameters = ExtremaParameters();
    IPersistentStatic::Load(stream);
    SchedulePending(0);
}

void AnalysisExtrema::SaveImpl(IOStream* stream) const
{
    m_parameters.common.SaveValues(stream);
    stream->BeginRecordOut("individual_images");
    stream->WriteInt(m_parameters.individualImages);
    // The sets carry no number of their own: their order in the stream is the order of the images
    // and must be kept. They are written whether or not individual settings are switched on.
    for (const ExtremaSeekParameters& image : m_parameters.images)
    {
        stream->BeginRecordOut("extrema_parameters");
        stream->BeginCompositeOut();
        image.SaveValues(stream);
        stream->EndCompositeOut();
    }
}

// Handles one record per call and returns 1 when it knew the name, 0 when it did not.
int AnalysisExtrema::LoadImpl(IIStream* stream, const CString& name)
{
    if (name == "individual_images")
    {
        m_parameters.individualImages = stream->ReadInt();
        return 1;
    }
    if (name == "extrema_parameters")
    {
        // A per-image set seeks nothing until its record says otherwise.
        ExtremaSeekParameters image;
        image.seekHot = 0;
        image.seekCold = 0;
        image.spotsNumber = 0;
        image.minDistance = 0;
        image.seekArea = -1;
        stream->BeginCompositeIn();
        CString key;
        // An unknown key is skipped, so that the records after it are still read.
        while (stream->BeginRecordIn(key))
            if (!image.LoadValue(stream, key))
                stream->SkipRecord();
        // The position in this list is the image number by which SettingsAt finds the set.
        m_parameters.images.push_back(image);
        return 1;
    }
    return m_parameters.common.LoadValue(stream, name) ? 1 : 0;
}
} // namespace quarnet
