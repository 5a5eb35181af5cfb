/*
 * Creates per-pixel emissivity maps for a document's thermogram and attaches map files to the
 * image's emissivity filter. Save collects the reference temperatures, lets ComputeMap turn raw
 * pixel values into emissivities, writes them to a file and passes the path to Apply. Load picks
 * an existing file and ends in the same Apply, so what reaches the filter has been read from a
 * file in both cases. Messages travel through the last error: Apply resets and fills it, and its
 * two callers show it.
 */
#include "korvalis/filters/EmisMap.h"

#include "korvalis/analysis/AnaObject.h"
#include "korvalis/analysis/AnaObjectClassInfo.h"
#include "korvalis/analysis/AnalysisObjects.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/filters/AnaFilterEmissivity.h"
#include "korvalis/filters/AnaFilterList.h"
#include "korvalis/filters/DynamicEAByMap.h"
#include "korvalis/filters/EmisMapCreateDialog.h"
#include "korvalis/filters/EmissivityConversion.h"
#include "korvalis/filters/ThermoCorrectionScope.h"
#include "korvalis/shell/AppMessage.h"
#include "korvalis/shell/ToolsPanel.h"

#include "afx/CommonDialogs.h"
#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/View.h"
#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/KaloType.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// The pane of the main window's tools panel that lists the applied maps.
constexpr int kMapPane = 4;

CString MapFileFilter()
{
    return TranslateText("**(S0153_Emissivity map files) (*.emf)") + "|*.emf|" +
           TranslateText("**(S0071_All files) (*.*)") + "|*.*||";
}

CString NotAMapText()
{
    return TranslateText("S0155", "Not an emissivity map file, or different image types.");
}

CWnd* DialogParent(ThermoDoc* document)
{
    CWnd* view = document ? document->GetView() : nullptr;
    return view ? view : AfxGetMainWnd();
}

// The image's emissivity filter takes the map as its dynamic emissivity.
void AttachMap(AnaFilterEmissivity& filter, const CRefcountPtr<IDynamicEA>& map)
{
    filter.SetDynamicEA(static_cast<IDynamicEA*>(map));
}

// One value per pixel of the rectangles of the region, each row by row from the top, each row from
// the left: for the whole image the row-major order in which the filter consumes a map.
template <class F> int WalkImage(const CThermo& thermo, F&& pixel)
{
    int n = 0;
    // Rows in the raw buffer can be longer than the visible row, so two indexes run side by side.
    // With width 4 and stride 6, pixel x = 1, y = 2 is value n = 9 of the map but sits at raw
    // index 13.
    const int stride = thermo.RawDataWidth();
    for (int y = 0; y < thermo.m_height; ++y)
        for (int x = 0; x < thermo.m_width; ++x, ++n)
            pixel(n, x, y, static_cast<size_t>(y) * stride + x);
    return n;
}
} // namespace

EmisMap::EmisMap(ThermoDoc* document) : m_document(document) {}

// Both pointers are only borrowed; nothing here frees them, so they must outlive this object.
EmisMap::EmisMap(ThermoDoc* document, CThermo* thermo) : m_document(document), m_thermo(thermo) {}

CThermo* EmisMap::GetThermo() const
{
    // A thermogram given to the constructor wins over the document's own. Save, Load and Apply
    // need a document all the same, because the filter belongs to it.
    if (m_thermo)
        return m_thermo;
    return m_document ? m_document->GetThermo() : nullptr;
}

void EmisMap::Save()
{
    CThermo* thermo = GetThermo();
    if (!m_document || !thermo)
        return;
    ImageSequence* sequence = m_document->GetImageSequence();
    const int current = m_document->GetCurrentFrameIndex();
    CPreloadImage* first = m_document->GetFramePreloadImage();
    // The second reference is the following frame, if there is one: with 10 frames and current =
    // 9, the test 10 < 10 fails and it stays null.
    CPreloadImage* second = current >= 0 && current + 1 < sequence->GetFrameCount() ? sequence->GetFrame(current + 1)
                                                                                   : nullptr;
    if (second == first)
        second = nullptr;
    const CString title1 = first ? first->GetFileName() : CString(thermo->m_fileTitle);
    const CString title2 = second ? second->GetFileName() : CString();
    const bool backgroundAllowed = (thermo->m_presence & CThermo::pfAmbient) != 0;
    // Thermograms with the solve flag take a single reference only; ComputeMap then solves each
    // pixel by its coordinates.
    const bool secondAllowed = (thermo->m_valueFlags & kValueFlagSolveEmissivity) == 0;
    // The dialog judges by the title alone: an empty second title switches the second reference
    // off.
    EmisMapCreateDialog dialog(title1, second ? title2 : CString(), backgroundAllowed, secondAllowed);
    if (dialog.DoModal() != IDOK)
        return;

    std::vector<double> emissivity, background;
    const int count = ComputeMap(second, dialog, emissivity, background);
    if (count == 0)
        return;
    const CString filter = MapFileFilter();
    CFileDialog files(FALSE, "*.emf", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter,
                      DialogParent(m_document));
    const CString title = TranslateText("S0059", "Save Emissivity Map");
    // The structure keeps only the pointer, so the title string has to live until DoModal returns.
    files.m_ofn.lpstrTitle = title;
    if (files.DoModal() != IDOK)
        return;
    const CString path = files.GetPathName();
    // A failed write is shown: nothing was saved, and applying it would only read an older file.
    if (!WriteFile(path, emissivity.data(), background.empty() ? nullptr : background.data(), count))
    {
        // WriteFile stores no message when it rejects its arguments, hence the general text for an
        // empty last error.
        AfxMessageBox(GetLastError().IsEmpty() ? NotAMapText() : GetLastError(), MB_OK | MB_ICONERROR);
        return;
    }
    emissivity = {};
    background = {};
    // Apply reads the file back, so the image shows the stored precision and matches a later Load.
    // An emissivity of 0.9567 is written as 956 and returns as 0.956.
    if (Apply(path, true, true))
        PopupToolsPanelPage(kMapPane);
    else
        AfxMessageBox(GetLastError(), MB_OK | MB_ICONERROR);
}

void EmisMap::Load()
{
    if (!m_document || !GetThermo())
        return;
    const CString filter = MapFileFilter();
    CFileDialog files(TRUE, "emf", nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, DialogParent(m_document));
    const CString title = TranslateText("S0154", "Load Emissivity Map");
    files.m_ofn.lpstrTitle = title;
    if (files.DoModal() != IDOK)
        return;
    const CString path = files.GetPathName();
    // Choosing a file that is already applied does nothing, without a message.
    if (IsAppliedMapFile(m_document->GetFilterList()->GetEmissivityFilterEx(), path))
        return;
    // Areas can carry filter lists of their own, and a map in use by one of them also ends the
    // operation.
    for (AnaObject* object : m_document->GetAnalysisObjects()->GetObjects())
    {
        const AnaFilterList* own = object ? object->GetFilterList() : nullptr;
        if (own && IsAppliedMapFile(own->GetEmissivityFilterEx(), path))
            return;
    }
    if (Apply(path, true, true))
        PopupToolsPanelPage(kMapPane);
    else
        AfxMessageBox(GetLastError(), MB_OK | MB_ICONERROR);
}

bool EmisMap::Apply(const CString& path, bool takeEmissivity, bool takeBackground)
{
    CWaitCursor wait;
    // Cleared first, so that fail cannot mistake the text of an earlier operation for the cause of
    // this one.
    ResetLastError();
    const auto fail = [&] {
        if (GetLastError().IsEmpty())
            SetLastError(NotAMapText());
        return false;
    };
    CThermo* thermo = GetThermo();
    if (!m_document || !thermo)
        return fail();
    EmisMapValues values;
    // Each reader empties the values and checks its own header text, so the older form can be
    // tried after the current one fails without leftovers.
    if (!ReadFile(path, values) && !ReadFileV1(path, values))
        return fail();
    // Only the vector is emptied; the count stays, as the size check below and the new map still
    // need it.
    if (!takeEmissivity)
        values.emissivity.clear();
    if (!takeBackground)
        values.background.clear();
    if (values.area)
    {
        values.area.reset();
        SetLastError(CString("Emissivity maps for areas are not supported."));
        return fail();
    }
    // The readers also accept fewer values than pixels, but an image map needs exactly one for
    // each. The product is formed in 64 bits so that it cannot overflow.
    if (static_cast<int64_t>(values.count) != int64_t{thermo->m_width} * thermo->m_height)
    {
        SetLastError(TranslateText("QV002342", "Image size does not correspond to emissivity map size."));
        return fail();
    }
    AnaFilterEmissivity* filter = m_document->GetFilterList()->GetEmissivityFilterEx();
    if (!filter)
        return fail();
    // The vectors are moved out, so values must not be read after this. The path goes along
    // because IsAppliedMapFile compares it later.
    CRefcountPtr<IDynamicEA> map(new CDynamicEAByMap(static_cast<uint64_t>(values.count), std::move(values.emissivity),
                                                     std::move(values.background), path));
    // All checks that can fail come before this point, which keeps the filter unchanged on
    // failure. The returned area has to be handed to EndObjectChange once the map is attached.
    const DirtyArea area = m_document->BeginObjectChange(nullptr);
    AttachMap(*filter, map);
    m_document->EndObjectChange(area, nullptr);
    m_document->SendAppMessage(AppMsg::ObjectChanged, 2, nullptr);
    return true;
}

int EmisMap::ComputeMap(CPreloadImage* second, const EmisMapCreateDialog& dialog, std::vector<double>& emissivity,
                        std::vector<double>& background)
{
    CWaitCursor wait;
    // Results are built in local vectors and moved out at the end, so a return of 0 leaves both
    // outputs empty.
    emissivity.clear();
    background.clear();
    CThermo* thermo = GetThermo();
    if (!thermo || !thermo->m_raw || thermo->m_width <= 0 || thermo->m_height <= 0)
        return 0;
    const AnaFilterEmissivity* correction =
        m_document ? m_document->GetFilterList()->GetEmissivityFilterEx() : nullptr;
    // Lives until the method returns, so all conversions below run inside it.
    ThermoCorrectionScope scope(thermo, correction);
    const size_t pixels = static_cast<size_t>(thermo->m_width) * static_cast<size_t>(thermo->m_height);
    std::vector<double> e(pixels), b;
    int count = 0;
    int invalid = 0;
    if (second && dialog.UsesSecondImage())
    {
        CRefcountPtr<CThermo> thermo2 = CThermo::Create();
        if (!second->LoadThermo(thermo2, CKaloType::lfPixels) || !thermo2->m_raw)
            return 0;
        // Both references are read pixel by pixel through the first one's layout.
        if (thermo2->m_width != thermo->m_width || thermo2->m_height != thermo->m_height ||
            thermo2->RawDataWidth() != thermo->RawDataWidth())
            return 0;
        EmissivityConversion conversion(thermo, thermo2, dialog.GetTemperature1(), dialog.GetTemperature2());
        const WORD* raw1 = thermo->m_raw;
        const WORD* raw2 = thermo2->m_raw;
        if (dialog.CreatesBackgroundMap())
        {
            // Sized only when a background map is wanted. Otherwise it stays empty, and Save
            // passes null to WriteFile, which records zero backgrounds.
            b.resize(pixels);
            count = WalkImage(*thermo, [&](int n, int, int, size_t at) {
                conversion.EmissivityAndBackground(raw1[at], raw2[at], e[static_cast<size_t>(n)],
                                                   b[static_cast<size_t>(n)]);
            });
        }
        else
            count = WalkImage(*thermo, [&](int n, int, int, size_t at) {
                e[static_cast<size_t>(n)] = conversion.EmissivityFromTwoImages(raw1[at], raw2[at]);
            });
        invalid = conversion.GetInvalidCount();
    }
    else
    {
        EmissivityConversion conversion(thermo, nullptr, dialog.GetTemperature1(), 0);
        const bool solve = (thermo->m_valueFlags & kValueFlagSolveEmissivity) != 0;
        const WORD* raw = thermo->m_raw;
        count = WalkImage(*thermo, [&](int n, int x, int y, size_t at) {
            e[static_cast<size_t>(n)] =
                solve ? SolveEmissivityForTemperature(conversion, x, y) : conversion.EmissivityFromRaw(raw[at]);
        });
        invalid = conversion.GetInvalidCount();
    }
    // Guards the division. The warning starts above 0.1%: of 307200 pixels, 307 invalid ones pass
    // silently and 308 are reported. The map is returned either way.
    if (count > 0)
    {
        const double percent = invalid * 100.0 / count;
        if (percent > 0.1)
        {
            CString text;
            text.Format(TranslateText("S0156", "The requested correction is invalid for %.1f%% of pixels."), percent);
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        }
    }
    emissivity = std::move(e);
    background = std::move(b);
    return count;
}

bool IsAppliedMapFile(const AnaFilterEmissivity* filter, const CString& path)
{
    CRefcountPtr<IDynamicEA> dynamic;
    if (!filter || !filter->GetDynamicEA(dynamic))
        return false;
    // A dynamic emissivity of another kind has no file path, so the cast gives null and the answer
    // is false.
    const auto* map = dynamic_cast<const CDynamicEAByMap*>(static_cast<IDynamicEA*>(dynamic));
    return map && IsSameMapFile(map->GetPath(), path);
}
} // namespace quarnet
