/*
 * Shows one layer of a map file as a picture with its extremes, and ties two check boxes to the
 * document: Apply puts the layer into the image correction, Analyze opens the map as the image
 * itself. LoadPicture has to run before Create, which takes the caption and the values from the
 * loaded picture. The two panels of one file are partners, so that switching one layer keeps the
 * other. Messages bring the boxes up to date again, except while Apply is at work.
 */
#include "korvalis/filters/EmisMapViewPlace.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloType.h"
#include "kalo/types/KaloTypeCMap.h"
#include "korvalis/document/CorrectionTarget.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DynamicEAByMap.h"
#include "korvalis/filters/EmisMap.h"
#include "korvalis/shell/ApplicationMode.h"
#include "korvalis/shell/KorvalisApp.h"
#include "win/Locale.h"

#include <cstdio>

namespace quarnet
{
namespace
{
// Calibrated temperatures that an emissivity correction applies to; a map shown as an image is
// none, its values being emissivities or backgrounds already.
bool IsRadiometricThermogram(const CThermo* thermo)
{
    if (!thermo || !thermo->IsValidImage() || thermo->m_typeId == CKaloTypeCMap::kId)
        return false;
    CKaloType* type = CKalo::GetType(thermo->m_typeId);
    return type && (type->GetPixelValueType(thermo) & 1) != 0 && thermo->m_valueKind == CThermo::vkTemperature &&
           (thermo->m_valueFlags & CThermo::vfValueDifference) == 0;
}

// "Max: 1.00 ~E" with the user's decimal separator.
CString InfoLine(const CString& name, double value, const CString& unit)
{
    char number[64];
    std::snprintf(number, sizeof number, "%.2f", value);
    std::string text = number;
    const std::string separator = win::GetUserLocale().decimal;
    // With a comma as separator "1.00" becomes "1,00"; an empty separator leaves the dot in place.
    if (const size_t dot = text.find('.'); dot != std::string::npos && !separator.empty())
        text.replace(dot, 1, separator);
    CString line = name;
    line += ": ";
    line += CString(text.c_str());
    line += " ";
    line += unit;
    return line;
}

CString FileNameOf(const CString& path)
{
    const std::string text = path.GetString();
    const size_t slash = text.find_last_of("/\\");
    return CString(slash == std::string::npos ? text.c_str() : text.c_str() + slash + 1);
}

// Sets the map layer to load for its scope, and the emissivities again afterwards.
class LayerToLoad
{
public:
    // The layer choice is a static setting that later map loads also see, so the destructor resets
    // it on every way out, including early returns and exceptions.
    explicit LayerToLoad(int kind) { CKaloTypeCMap::SetTypeToLoad(kind); }
    ~LayerToLoad() { CKaloTypeCMap::SetTypeToLoad(CKaloTypeCMap::kLoadEmissivity); }
    LayerToLoad(const LayerToLoad&) = delete;
    LayerToLoad& operator=(const LayerToLoad&) = delete;
};
} // namespace

// A kind other than kBackground is stored as kEmissivity, so m_kind holds one of two values and
// the tests below need no third case.
EmisMapViewPlace::EmisMapViewPlace(int kind, ThermoDoc* doc)
    : AppMessageSubscriber(1), m_kind(kind == kBackground ? kBackground : kEmissivity), m_doc(doc)
{
}

EmisMapViewPlace::~EmisMapViewPlace()
{
    // The partner may outlive this panel; clearing its pointer keeps it from reaching a deleted
    // object in Apply.
    if (m_partner)
        m_partner->m_partner = nullptr;
}

// Earlier partners are not detached, so both places should be unpaired when they come here.
void EmisMapViewPlace::Pair(EmisMapViewPlace* a, EmisMapViewPlace* b)
{
    if (!a || !b || a == b)
        return;
    a->m_partner = b;
    b->m_partner = a;
}

bool EmisMapViewPlace::LoadPicture(const CString& path)
{
    CKaloType* type = CKalo::GetType(CKaloTypeCMap::kId);
    if (!type)
        return false;
    // Must stand before Load, which gets no layer argument and depends on the static setting.
    LayerToLoad layer(m_kind);
    CRefcountPtr<CThermo> thermo = CThermo::Create();
    if (!type->Load(thermo, path, CKalo::lfPixels) || !thermo->IsValidImage())
        return false;
    CRefcountPtr<ThermoPicture> picture = ThermoPicture::CreateFromThermo(thermo);
    if (!picture)
        return false;
    picture->SetPath(path);
    picture->ApplyFilters(nullptr);
    // Stored last, so a failed load leaves the previous picture in place.
    m_picture = picture;
    return true;
}

BOOL EmisMapViewPlace::Create(CWnd* parent)
{
    if (!CDialogILPlace::Create(parent))
        return FALSE;
    const CString path = m_picture ? m_picture->GetPath() : CString();
    CString caption = " ";
    caption += m_kind == kBackground ? TranslateText("S0127", "Background Map") : TranslateText("S0126", "Emissivity Map");
    caption += ": ";
    caption += FileNameOf(path);
    SetCaption(caption);
    if (CThermo* thermo = m_picture ? m_picture->GetThermo() : nullptr)
    {
        double minimum = 0, maximum = 0;
        thermo->CalculateMinMax(minimum, maximum, 1);
        const CString unit = ValueUnit(thermo);
        SetInfo(0, InfoLine(TranslateText("S0055", "Max"), maximum, unit));
        SetInfo(1, InfoLine(TranslateText("S0053", "Min"), minimum, unit));
    }
    UpdateApplyCheck();
    return TRUE;
}

void EmisMapViewPlace::DrawPicture(CDC* dc, const CRect& rect)
{
    if (m_picture && !rect.IsRectEmpty())
        m_picture->Draw(dc, rect, SRCCOPY, 0, RGB(0, 0, 0));
}

bool FindAppliedEmissivityMap(ThermoDoc* doc, AppliedEmissivityMap& map)
{
    const AnaFilterList* chain = doc ? doc->GetFilterList() : nullptr;
    CRefcountPtr<CDynamicEAByMap> dynamic;
    // The lookup goes from the document's filter list to its emissivity filter and on to that
    // filter's map. When a link is absent, map is left as the caller passed it.
    if (!chain || !GetDynamicEAByMap(chain->GetEmissivityFilterEx(), dynamic))
        return false;
    map.path = dynamic->GetPath();
    map.emissivity = dynamic->HasEmissivity();
    map.background = dynamic->HasBackground();
    return true;
}

bool EmisMapViewPlace::IsApplied() const
{
    AppliedEmissivityMap map;
    if (!m_doc || !m_picture || !FindAppliedEmissivityMap(m_doc, map))
        return false;
    if (!IsSameMapFile(map.path, m_picture->GetPath()))
        return false;
    // Both panels of a file have the same path, so the flag of the layer decides which of them is
    // applied.
    return m_kind == kEmissivity ? map.emissivity : map.background;
}

void EmisMapViewPlace::UpdateApplyCheck()
{
    SetApplyCheck(IsApplied());
}

void EmisMapViewPlace::Apply(bool on)
{
    // A request that matches the present state changes nothing in the document, which lets
    // UpdateControls call Apply(false) repeatedly without setting the correction anew each time.
    if (!m_doc || !m_picture || on == IsApplied())
    {
        UpdateApplyCheck();
        return;
    }
    // The correction takes one map with a flag for each layer, so the partner's state must be read
    // first and passed along. Ticking emissivity while the background is applied gives true and
    // true; unticking it then gives false and true, and the background stays.
    const bool partnerApplied = m_partner && m_partner->IsApplied();
    const bool wantEmissivity = (m_kind == kEmissivity && on) ||
                                (m_kind != kEmissivity && partnerApplied && m_partner->m_kind == kEmissivity);
    const bool wantBackground = (m_kind == kBackground && on) ||
                                (m_kind != kBackground && partnerApplied && m_partner->m_kind == kBackground);
    if (!wantEmissivity && !wantBackground)
    {
        CorrectionTarget(m_doc).SetDynamicEmissivity(nullptr, 0);
        UpdateApplyCheck();
        return;
    }
    // Changing the correction can send messages back here while it is under way. The mark makes
    // OnAppMessage ignore them and stops ShowMapFile from replacing the panels. ShowMapFile asks
    // only the first panel, which may be the partner, so both are marked.
    m_busy = true;
    if (m_partner)
        m_partner->m_busy = true;
    EmisMap(m_doc).Apply(m_picture->GetPath(), wantEmissivity, wantBackground);
    if (m_partner)
    {
        m_partner->m_busy = false;
        // Messages that came in while busy were dropped, not queued, so both check boxes are
        // brought up to date by hand.
        m_partner->UpdateApplyCheck();
    }
    m_busy = false;
    UpdateApplyCheck();
}

void EmisMapViewPlace::Analyze(bool on)
{
    if (!m_doc || !m_picture)
        return;
    if (on)
    {
        // The layer leaves the correction while the measured image is still on show, and the frame
        // index is noted before the map replaces it, so that unticking can return there.
        Apply(false);
        m_savedFrame = m_doc->GetCurrentFrameIndex();
        // ShowExternalImage receives only the path; the layer reaches the loader through the
        // static setting, which holds until the end of this block.
        LayerToLoad layer(m_kind);
        m_doc->ShowExternalImage(m_picture->GetPath());
    }
    else
    {
        CKaloTypeCMap::SetTypeToLoad(CKaloTypeCMap::kLoadEmissivity);
        m_doc->SelectFrame(m_savedFrame);
    }
    UpdateControls();
}

void EmisMapViewPlace::UpdateControls()
{
    if (!m_hWnd)
        return;
    const CThermo* thermo = m_doc ? m_doc->GetThermo() : nullptr;
    bool enable = IsRadiometricThermogram(thermo);
    // thermo is not null where it is read here: enable is true only after IsRadiometricThermogram
    // has accepted it.
    if (m_kind == kBackground)
        enable = enable && (thermo->m_presence & CThermo::pfAmbient) != 0;
    EnableApply(enable);
    // Disabling the box is not enough, as the user could no longer untick it; the layer is taken
    // out of the correction too.
    if (!enable)
        Apply(false);

    bool shown = false;
    // The path alone would tick Analyze on both panels of the file, so the loaded layer must match
    // as well.
    if (thermo && m_picture && thermo->m_typeId == CKaloTypeCMap::kId &&
        CKaloTypeCMap::GetLoadedKind(thermo) == m_kind)
        shown = IsSameMapFile(m_doc->GetImagePath(), m_picture->GetPath());
    SetAnalyzeCheck(shown);
    EnableAnalyze(!IsLiveRealtime());
}

void EmisMapViewPlace::OnAppMessage(const AppMessage& message)
{
    if (m_busy)
        return;
    switch (message.code)
    {
    case AppMsg::FramePresented:
    case AppMsg::ModeChanged:
        UpdateControls();
        break;
    case AppMsg::ObjectChanged:
        if (message.data == nullptr && message.param == 2)
            UpdateApplyCheck();
        break;
    default:
        break;
    }
}
} // namespace quarnet
