/*
 * Listens to application messages and does two jobs with them. Picture messages from its own
 * document mark the cached extremes stale, the next idle message announces the change once, and
 * GetExtremes computes the values on demand. Object messages lead to Recompute, which looks for
 * filters that refer to the object and refreshes what depends on them. While a collection is read
 * or reset this is suspended, and one pass at the end makes up for it.
 */
#include "korvalis/document/ThermoDocWatch.h"

#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/shell/AppMessage.h"

namespace quarnet
{
namespace
{
bool HasExtent(const AnaObject* object)
{
    const int base = GetAnaObjectBaseType(object->GetType());
    return base == 1 || base == 3 || base == 8;
}
} // namespace

ThermoDocWatch::ThermoDocWatch(ThermoDoc* document) : AppMessageSubscriber(2), m_document(document) {}

double ThermoDocWatch::GetExtremes(double* max)
{
    // A minimum above the maximum marks the cache as stale. A failed calculation leaves it so, and
    // the next call tries again.
    if (m_min > m_max)
        if (CThermo* thermo = m_document->GetThermo())
        {
            double lo = 0, hi = 0;
            if (thermo->CalculateMinMax(lo, hi, 1) && lo <= hi)
            {
                m_min = lo;
                m_max = hi;
            }
        }
    if (max)
        *max = m_max;
    return m_min;
}

void ThermoDocWatch::Invalidate()
{
    m_min = 1.0;
    m_max = 0.0;
    m_changed = 1;
}

void ThermoDocWatch::OnAppMessage(const AppMessage& message)
{
    const bool fromDocument = message.source == static_cast<AppMessageSender*>(m_document);
    // The cached extremes.
    switch (message.code)
    {
    case AppMsg::FramePresented:
    case AppMsg::PictureRefiltered:
        if (fromDocument)
            Invalidate();
        break;
    case AppMsg::Idle:
        if (m_changed)
        {
            // Cleared before the message goes out, so that a picture change raised while it is
            // handled is announced at the next idle moment and not lost.
            m_changed = 0;
            m_document->SendAppMessage(AppMsg::IdleAfterPresent, 0, nullptr, nullptr, 0);
        }
        break;
    default:
        break;
    }
    // Filters that use the values of other objects.
    switch (message.code)
    {
    case AppMsg::CollectionReadBegin:
    case AppMsg::CollectionResetting:
        m_suspended = 1;
        break;
    case AppMsg::CollectionRead:
    case AppMsg::CollectionReset:
        m_suspended = 0;
        Recompute(AnaObjectId{0, 0});
        break;
    case AppMsg::ObjectAdded:
    case AppMsg::ObjectRemoved:
        if (const auto* object = static_cast<const AnaObject*>(message.data))
            Recompute(AnaObjectId{object->GetType(), object->GetIndex()});
        break;
    case AppMsg::ObjectChanged:
        if (const auto* object = static_cast<const AnaObject*>(message.data);
            object && HasExtent(object) &&
            (message.param == 0 || message.param == 1 || message.param == 2 || message.param == 5))
            Recompute(AnaObjectId{object->GetType(), object->GetIndex()});
        break;
    default:
        break;
    }
}

void ThermoDocWatch::Recompute(const AnaObjectId& key)
{
    if (m_suspended)
        return;
    if (m_document->GetFilterList()->RefersToObjectKey(key))
    {
        m_document->EndObjectChange(DirtyArea(), nullptr);
        // Parameter 3 is not among those OnAppMessage recomputes for, so this message does not
        // start another round.
        m_document->SendAppMessage(AppMsg::ObjectChanged, 3, nullptr);
        return;
    }
    std::vector<AnaObject*> dependent;
    for (AnaObject* object : m_document->GetAnalysisObjects()->GetObjects())
        if (AnaFilterList* own = object->GetFilterList(); own && own->RefersToObjectKey(key))
            dependent.push_back(object);
    if (dependent.empty())
        return;
    m_document->RefreshArea(DirtyArea(), dependent);
    for (AnaObject* object : dependent)
        m_document->SendAppMessage(AppMsg::ObjectChanged, 3, object);
}
} // namespace quarnet
