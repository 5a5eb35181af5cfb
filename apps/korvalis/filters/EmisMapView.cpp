/*
 * Keeps the panels in step with the map file that the active document's image correction uses.
 * OnAppMessage records or drops the document, then RefreshPlaces looks up the applied map and
 * passes its path to ShowMapFile. That method builds the emissivity panel first and adds a paired
 * background panel when the file yields one. Panels are muted before they are closed, so one
 * awaiting destruction no longer reacts to messages.
 */
#include "korvalis/filters/EmisMapView.h"

#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "kalo/types/KaloTypeCMap.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/filters/EmisMap.h"
#include "korvalis/filters/EmisMapViewPlace.h"
#include "win/Exception.h"
#include "win/File.h"

#include <memory>

namespace quarnet
{
namespace
{
// The file is an emissivity map by its header.
bool IsMapFile(const CString& path)
{
    CKaloType* type = CKalo::GetType(CKaloTypeCMap::kId);
    if (!type)
        return false;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyNone))
        return false;
    try
    {
        return type->IsThermoPicture(file, 1) != 0;
    }
    catch (CException* e)
    {
        // The exception arrives by pointer and must be released here; a file whose header cannot
        // be read simply counts as no map.
        e->Delete();
        return false;
    }
}
} // namespace

EmisMapView::EmisMapView() = default;

EmisMapView::~EmisMapView()
{
    ClosePlaces();
}

EmisMapViewPlace* EmisMapView::GetMapPlace(int kind) const
{
    for (int i = 0; i < GetPlaceCount(); ++i)
        if (auto* place = dynamic_cast<EmisMapViewPlace*>(GetPlace(i)); place && place->GetKind() == kind)
            return place;
    return nullptr;
}

void EmisMapView::ClosePlaces()
{
    // A closed place waits for its close message; meanwhile it must not act on messages.
    for (int i = 0; i < GetPlaceCount(); ++i)
        if (auto* place = dynamic_cast<EmisMapViewPlace*>(GetPlace(i)))
            place->EnableReceiving(0);
    CloseAll();
}

bool EmisMapView::OnAppMessage(const AppMessage& message)
{
    // Taken before anything changes, so the result reports only a step between no panels and some;
    // replacing one map by another answers false.
    const bool before = HasPlaces();
    switch (message.code)
    {
    case AppMsg::FirstFramePresented:
        m_doc = dynamic_cast<ThermoDoc*>(message.source);
        break;
    case AppMsg::ImageSetRestarted:
        m_doc = nullptr;
        break;
    case AppMsg::ObjectChanged:
        if (message.param != 2 || message.data != nullptr || !m_doc)
            return false;
        break;
    default:
        return false;
    }
    RefreshPlaces();
    return HasPlaces() != before;
}

void EmisMapView::RefreshPlaces()
{
    if (!m_doc)
    {
        ClosePlaces();
        return;
    }
    AppliedEmissivityMap map;
    // When the correction holds no map, nothing is closed: the panels on show stay, so a map can
    // be applied again after Apply was unticked.
    if (FindAppliedEmissivityMap(m_doc, map))
        ShowMapFile(map.path, m_doc);
}

bool EmisMapView::ShowMapFile(const CString& path, ThermoDoc* doc)
{
    // A busy panel is inside its own Apply, and closing it now would pull it away from under the
    // running method. A file already on show is not loaded again, and both cases count as success.
    if (auto* first = dynamic_cast<EmisMapViewPlace*>(GetFirstPlace()))
        if (first->IsBusy() || (first->GetPicture() && IsSameMapFile(first->GetPicture()->GetPath(), path)))
            return true;
    if (!IsMapFile(path))
        return false;
    // The pictures are loaded before the panels on show go: a map that cannot be read leaves the
    // view as it was.
    auto emissivity = std::make_unique<EmisMapViewPlace>(EmisMapViewPlace::kEmissivity, doc);
    const bool loaded = emissivity->LoadPicture(path);
    if (loaded)
    {
        ClosePlaces();
        EmisMapViewPlace* first = emissivity.release();
        AddPlace(first);
        auto background = std::make_unique<EmisMapViewPlace>(EmisMapViewPlace::kBackground, doc);
        // If this load fails, the unique_ptr deletes the background panel and the emissivity panel
        // stands alone, without a partner.
        if (background->LoadPicture(path))
        {
            EmisMapViewPlace::Pair(first, background.get());
            AddPlace(background.release());
        }
        Layout();
        if (CWnd* parent = m_hWnd ? GetParent() : nullptr)
            parent->SendMessage(kMsgChildResized, 0, 0);
    }
    CKaloTypeCMap::SetTypeToLoad(CKaloTypeCMap::kLoadEmissivity);
    return loaded;
}
} // namespace quarnet
