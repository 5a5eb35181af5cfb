#include "ovlogic/MeasurementPalScaleFrontEnd.h"

#include "kalo/core/PalScaleHost.h"
#include "kalo/types/Kalo.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace quarnet
{
namespace
{
// The living front ends (main thread), so that a new default palette reaches them all.
std::vector<MeasurementListPalScaleFrontEnd*>& LivingPalScaleFrontEnds()
{
    static std::vector<MeasurementListPalScaleFrontEnd*> living;
    return living;
}
} // namespace

void RefreshMeasurementPalScaleFrontEnds()
{
    for (MeasurementListPalScaleFrontEnd* frontEnd :
         std::vector<MeasurementListPalScaleFrontEnd*>(LivingPalScaleFrontEnds()))
        frontEnd->Refresh();
}

MeasurementListPalScaleFrontEnd::MeasurementListPalScaleFrontEnd(MeasurementList* list) : m_list(list)
{
    GetPalScale()->AddSink(*this);
    LivingPalScaleFrontEnds().push_back(this);
    if (m_list)
    {
        m_list->AddSink(this);
        Show(m_list->GetShown());
    }
}

MeasurementListPalScaleFrontEnd::~MeasurementListPalScaleFrontEnd()
{
    auto& living = LivingPalScaleFrontEnds();
    living.erase(std::remove(living.begin(), living.end(), this), living.end());
    Detach();
    GetPalScale()->RemoveSink(*this);
}

void MeasurementListPalScaleFrontEnd::Detach()
{
    if (m_list)
        m_list->RemoveSink(this);
    m_list = nullptr;
    Show(nullptr);
}

void MeasurementListPalScaleFrontEnd::Show(const CMeasurementPtr& measurement)
{
    if (measurement == m_shown)
    {
        TakeFromShown();
        return;
    }
    if (m_shown)
        m_shown->RemoveSink(this);
    m_shown = measurement;
    if (m_shown)
        m_shown->AddSink(this);
    TakeFromShown();
}

void MeasurementListPalScaleFrontEnd::Refresh()
{
    TakeFromShown();
}

void MeasurementListPalScaleFrontEnd::TakeFromShown()
{
    m_copying = true;
    CThermo* thermo = nullptr;
    if (!m_shown || m_shown->IsLoaded())
    {
        // The image's own thermogram (or none): a copy read for the front end goes.
        m_own = nullptr;
        m_ownPath.Empty();
        thermo = m_shown ? m_shown->GetThermo() : nullptr;
    }
    else
    {
        if (m_ownPath != m_shown->GetPath())
        {
            m_ownPath = m_shown->GetPath();
            m_own = CThermo::Create();
            if (!CKalo::Load(m_own, m_ownPath, CKalo::lfPixels, nullptr, nullptr) || !m_own->IsValidImage())
                m_own = nullptr;
        }
        thermo = m_own;
    }
    SetThermo(thermo, this);
    if (thermo)
        CMeasurement::ApplyPaletteRecord(*GetPalScale(), m_shown->GetPaletteRecord());
    m_copying = false;
}

CString MeasurementListPalScaleFrontEnd::GetTooltipText()
{
    return m_shown ? m_shown->GetDisplayName() : CString();
}

int MeasurementListPalScaleFrontEnd::IsEditable()
{
    return m_shown && GetHost() && GetHost()->HasThermo() ? 1 : 0;
}

void MeasurementListPalScaleFrontEnd::EndUserChange(int, int)
{
    // The change is over: pictures made of the image (thumbnails) are made again.
    if (m_shown)
        m_shown->SignalMeasurement(PersistMeasurementEventSink::eventLookChanged);
}

void MeasurementListPalScaleFrontEnd::OnPalScaleChanged(PalScale& scale, const PalScaleEventData& data)
{
    if (m_copying || !m_shown || !GetHost() || !GetHost()->HasThermo())
        return;
    // The user's change goes to the image at once, so its views show it while the user works.
    // OnPaletteEvent kinds: 1 the range, 2 the colours.
    const int kind =
        ((data.flags & PalScaleEventData::kRange) ? 1 : 0) | ((data.flags & PalScaleEventData::kPalette) ? 2 : 0);
    CMeasurementPtr keep = m_shown;
    m_copying = true;
    keep->SetPaletteRecord(CMeasurement::FormatPaletteRecord(scale), kind ? kind : 3);
    m_copying = false;
}

int MeasurementListPalScaleFrontEnd::OnListChanged(MeasurementList*)
{
    return 1;
}

int MeasurementListPalScaleFrontEnd::OnMeasurementShown(MeasurementList* list, PersistMeasurement* image,
                                                        CMeasurement* measurement, int)
{
    CMeasurement* shown = measurement ? measurement : image;
    // The list's own object keeps the image alive while it is shown here.
    CMeasurementPtr held = shown && list ? list->Find(shown->GetPath()) : nullptr;
    if (held.get() != shown)
        held = nullptr;
    Show(held);
    return 1;
}

int MeasurementListPalScaleFrontEnd::OnObjectsEvent(MeasurementList*, int kind,
                                                    const std::vector<PersistMeasurement*>& objects)
{
    if (kind == 1 && m_shown && std::find(objects.begin(), objects.end(), m_shown.get()) != objects.end())
        Show(nullptr);
    return 1;
}

int MeasurementListPalScaleFrontEnd::OnMeasurementEvent(CMeasurement* source, int kind)
{
    // Loaded later than shown, or put back by cancelling: the scale follows.
    if (source == m_shown.get() && !m_copying &&
        (kind == PersistMeasurementEventSink::eventLoaded || kind == PersistMeasurementEventSink::eventLookChanged))
        TakeFromShown();
    return 1;
}

int MeasurementListPalScaleFrontEnd::OnPaletteEvent(CMeasurement* source, int)
{
    // A change made elsewhere (another pane over the same image, cancelling).
    if (source == m_shown.get() && !m_copying)
        TakeFromShown();
    return 1;
}
} // namespace quarnet
