/*
 * Collects images into slots, checks each new one against a reference picture, merges their
 * measuring ranges and writes the combined thermogram to a file. A click on a slot's button goes
 * through OnSlot, which fills or empties the slot and then refreshes the slot's controls, the
 * status line and the Save button, in that order. The status step works out m_continuous, which
 * the Save button, the text colour and OnSave all read, so it has to run before them. The
 * reference is one of the filled slots, and there is none exactly when the slots are empty.
 * Pictures are held by reference count and let go when the window is destroyed.
 */
#include "korvalis/document/SuperFrameCreateDialog.h"

#include "afx/Controls.h"
#include "afx/CtlColor.h"
#include "afx/MessageBox.h"
#include "afx/PaintDC.h"
#include "afx/Resource.h"
#include "afx/SysParams.h"
#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"
#include "basalt/Utils.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/TemperatureUnit.h"
#include "kalo/core/Thermo.h"
#include "kalo/types/Kalo.h"
#include "kalo/types/KaloSaveFilter.h"
#include "kalo/types/KaloTypeSuperFrame.h"
#include "korvalis/document/FilePreviewDialog.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/shell/FileFilters.h"
#include "korvalis/shell/KorvalisApp.h"

#include <algorithm>
#include <mutex>

namespace quarnet
{
namespace
{
using D = CSuperFrameDialog;

// The constructor sizes m_slots by c_MaxFrameCount, while the loops and the control id arrays run
// to kSlotCount. If the two differed, a picture could have no controls or a control no picture.
static_assert(CKaloTypeSuperFrame::c_MaxFrameCount == D::kSlotCount, "one slot per frame of a super frame");

void RegisterTemplate()
{
    // The dialog may be constructed many times, but its template is registered once per process,
    // also when two threads get here together.
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       constexpr DWORD frame = WS_BORDER;
                       constexpr DWORD info = SS_EDITCONTROL;
                       constexpr DWORD button = WS_TABSTOP;
                       // Slots lie row by row: 0 and 1 at the top, 2 and 3 below. A caption is a
                       // text key, an underscore and the English text, the same pair that
                       // UpdateSlot passes to TranslateText for "OS039" and "Open".
                       afx::RegisterDialog(
                           nullptr, afx::DialogTemplate{
                                        D::IDD,
                                        "QV001605_Super Frame",
                                        0,
                                        0,
                                        290,
                                        350,
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_DLGFRAME,
                                        "MS Shell Dlg",
                                        8,
                                        {
                                            {"Static", D::kPictureFrames[0], "", 7, 7, 133, 100, frame},
                                            {"Button", D::kSlotButtons[0], "OS039_Open", 7, 110, 50, 14, button},
                                            {"Static", D::kSlotInfos[0], "", 7, 127, 133, 26, info},
                                            {"Static", D::kPictureFrames[1], "", 150, 7, 133, 100, frame},
                                            {"Button", D::kSlotButtons[1], "OS039_Open", 150, 110, 50, 14, button},
                                            {"Static", D::kSlotInfos[1], "", 150, 127, 133, 26, info},
                                            {"Static", D::kPictureFrames[2], "", 7, 160, 133, 100, frame},
                                            {"Button", D::kSlotButtons[2], "OS039_Open", 7, 263, 50, 14, button},
                                            {"Static", D::kSlotInfos[2], "", 7, 280, 133, 26, info},
                                            {"Static", D::kPictureFrames[3], "", 150, 160, 133, 100, frame},
                                            {"Button", D::kSlotButtons[3], "OS039_Open", 150, 263, 50, 14, button},
                                            {"Static", D::kSlotInfos[3], "", 150, 280, 133, 26, info},
                                            {"Static", D::kStatus, "", 7, 312, 276, 10, 0},
                                            {"Button", D::kSave, "D0206_Save", 178, 329, 50, 14, WS_GROUP | WS_TABSTOP},
                                            {"Button", IDCANCEL, "D0001_Cancel", 233, 329, 50, 14, WS_TABSTOP},
                                        }});
                   });
}

void ShowWarning(const char* key, const char* text)
{
    AfxMessageBox(TranslateText(key, text), MB_OK | MB_ICONWARNING);
}

CString FileNameOf(const CString& path)
{
    CString name;
    SplitPath2(path, nullptr, &name, 0);
    return name;
}
} // namespace

// Sweeps over the sorted range ends while counting how many ranges are open. For (0, 50), (50,
// 120) and (200, 300) the count goes 1, 2, 1, 0 at 0, 50, 50 and 120, which gives (0, 120), and
// then 1, 0, which gives (200, 300). Were ends sorted before starts, the count would fall to 0 at
// 50 and split the first interval. A range of a single value is kept as an interval of zero width.
std::vector<SuperFrameRange> MergeSuperFrameRanges(const std::vector<SuperFrameRange>& ranges)
{
    // Start and end events sorted by value, starts before ends at equal values, so that touching
    // ranges join.
    struct Event
    {
        double value;
        int end; // 0 start, 1 end
    };
    std::vector<Event> events;
    for (const SuperFrameRange& range : ranges)
    {
        // An inverted range would put its end before its start and take the open count below zero,
        // which would upset the intervals of the other ranges.
        if (range.minimum > range.maximum)
            continue;
        events.push_back({range.minimum, 0});
        events.push_back({range.maximum, 1});
    }
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.value != b.value ? a.value < b.value : a.end < b.end; });
    std::vector<SuperFrameRange> merged;
    int open = 0;
    double start = 0;
    for (const Event& event : events)
    {
        if (!event.end)
        {
            // Only the step from no open range to one sets the start; a range that begins inside
            // another just raises the count.
            if (open++ == 0)
                start = event.value;
        }
        else if (--open == 0)
            merged.push_back({start, event.value});
    }
    return merged;
}

// The four literal ids are the values of kSlotButtons in slot order, so a change to that array has
// to be made here as well.
BEGIN_MESSAGE_MAP(CSuperFrameDialog, CDialog)
ON_BN_CLICKED(589, OnSlot0)
ON_BN_CLICKED(626, OnSlot1)
ON_BN_CLICKED(627, OnSlot2)
ON_BN_CLICKED(628, OnSlot3)
ON_BN_CLICKED(CSuperFrameDialog::kSave, OnSave)
ON_WM_PAINT()
ON_WM_CTLCOLOR()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSuperFrameDialog::CSuperFrameDialog(CWnd* parent)
    : CDialog(IDD, parent), m_slots(static_cast<size_t>(CKaloTypeSuperFrame::c_MaxFrameCount))
{
    // The base class receives only the template's id, so registering in the constructor body is
    // early enough: the template is needed when the window is created.
    RegisterTemplate();
}

CSuperFrameDialog::~CSuperFrameDialog()
{
    // OnDestroy runs only if a window was created; this covers a dialog that was never shown.
    // Releasing twice does no harm, because the second pass finds null pointers.
    ReleasePictures();
}

void CSuperFrameDialog::ReleasePictures()
{
    for (CRefcountPtr<ThermoPicture>& slot : m_slots)
        slot = nullptr;
    m_reference = nullptr;
}

ThermoPicture* CSuperFrameDialog::GetSlotPicture(int slot) const
{
    // An index outside the slots gives null, the same answer as an empty slot.
    return slot >= 0 && slot < static_cast<int>(m_slots.size()) ? static_cast<ThermoPicture*>(m_slots[slot]) : nullptr;
}

BOOL CSuperFrameDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Translation goes first, so that the captions and texts written by the updates below are the
    // ones that stay.
    CTranslatorCSV::Instance().TranslateWindow(this);
    for (int slot = 0; slot < kSlotCount; ++slot)
        UpdateSlot(slot);
    UpdateStatus();
    UpdateSaveButton();
    return TRUE;
}

void CSuperFrameDialog::OnDestroy()
{
    // Nothing is kept between two runs.
    ReleasePictures();
    CDialog::OnDestroy();
}

void CSuperFrameDialog::OnSlot(int slot)
{
    if (slot < 0 || slot >= static_cast<int>(m_slots.size()))
        return;
    // The one button both opens and closes, depending on whether the slot is filled. If the user
    // cancels or the image is refused, the slot stays empty and the updates below show the same
    // state again.
    if (m_slots[slot])
        CloseSlot(slot);
    else
        OpenSlot(slot);
    UpdateSlot(slot);
    UpdateStatus();
    UpdateSaveButton();
}

void CSuperFrameDialog::CloseSlot(int slot)
{
    // Closing the reference's slot hands the role to the first slot still filled. Any of them will
    // do, since each was accepted for having the same size, camera id and type. With slots 0 and 2
    // filled and 0 as the reference, closing 0 makes slot 2 the reference; closing that too leaves
    // none, and the next image may be of any size or camera.
    if (m_slots[slot] == m_reference)
        m_reference = nullptr;
    m_slots[slot] = nullptr;
    if (!m_reference)
        for (const CRefcountPtr<ThermoPicture>& filled : m_slots)
            if (filled)
            {
                m_reference = filled;
                break;
            }
}

void CSuperFrameDialog::OpenSlot(int slot)
{
    CString filter;
    int allSupported = 0;
    BuildOpenFileFilter(OpenInfraredImages, filter, allSupported);
    CFilePreviewDialog dialog(TRUE, nullptr, nullptr, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, filter.GetString(), this);
    dialog.SetOpenInPreview(false, false);
    // The filter index of the Windows file dialog counts from 1, so 0 means there is no entry to
    // preselect.
    if (allSupported > 0)
        dialog.m_ofn.nFilterIndex = static_cast<DWORD>(allSupported);
    if (dialog.DoModal() != IDOK)
        return;
    // Files that cannot be read give no slot and no message.
    CRefcountPtr<CPreloadImage> image = CPreloadImage::CreateSingleImage(dialog.GetPathName());
    if (!image)
        return;
    CRefcountPtr<ThermoPicture> picture = ThermoPicture::Create(image);
    if (!picture || !Accepts(picture))
        return;
    picture->ApplyFilters(nullptr);
    // Stored only after Accepts has agreed, so a refused image changes neither the slot nor the
    // reference. The first image accepted becomes the reference for those that follow.
    m_slots[slot] = picture;
    if (!m_reference)
        m_reference = picture;
}

bool CSuperFrameDialog::Accepts(ThermoPicture* picture) const
{
    const CThermo* thermo = picture->GetThermo();
    if (!thermo || !thermo->m_raw)
    {
        ShowWarning("QV001593", "This image cannot be used in a super frame.");
        return false;
    }
    // Without a reference there is nothing to compare with, so raw data is the only condition for
    // the first image.
    const CThermo* reference = m_reference ? m_reference->GetThermo() : nullptr;
    if (!reference)
        return true;
    // The size is told first, even when the camera differs too.
    if (thermo->m_width != reference->m_width || thermo->m_height != reference->m_height)
    {
        ShowWarning("QV001594", "Image dimensions should be equal to the other images in the frame.");
        return false;
    }
    if (thermo->m_cameraId != reference->m_cameraId || thermo->m_typeId != reference->m_typeId)
    {
        ShowWarning("QV001595", "Image camera id and file type should be equal to the other images in the frame.");
        return false;
    }
    return true;
}

void CSuperFrameDialog::UpdateSlot(int slot)
{
    ThermoPicture* picture = GetSlotPicture(slot);
    SetDlgItemText(static_cast<int>(kSlotButtons[slot]),
                   picture ? TranslateText("D0003", "Close") : TranslateText("OS039", "Open"));
    // Stays empty for an empty slot, which wipes the text of an image just closed.
    CString info;
    if (const CThermo* thermo = picture ? picture->GetThermo() : nullptr)
        info.Format("%s\r\n%dx%d\r\n(%s - %s)", FileNameOf(picture->GetPath()).GetString(), thermo->m_width,
                    thermo->m_height, T2SU(thermo, thermo->m_fullMin, -1, 1).GetString(),
                    T2SU(thermo, thermo->m_fullMax, -1, 1).GetString());
    SetDlgItemText(static_cast<int>(kSlotInfos[slot]), info);
    // The picture is painted in place of its frame.
    if (CWnd* frame = GetDlgItem(static_cast<int>(kPictureFrames[slot])))
        frame->ShowWindow(picture ? SW_HIDE : SW_SHOW);
    // Pictures are drawn on the dialog's own surface, so the whole dialog is repainted to show a
    // new one or remove a closed one.
    Invalidate();
}

void CSuperFrameDialog::UpdateStatus()
{
    std::vector<SuperFrameRange> ranges;
    for (const CRefcountPtr<ThermoPicture>& picture : m_slots)
        if (const CThermo* thermo = picture ? picture->GetThermo() : nullptr)
            ranges.push_back({thermo->m_fullMin, thermo->m_fullMax});
    const std::vector<SuperFrameRange> merged = MergeSuperFrameRanges(ranges);
    // Cleared first, so that both an empty dialog and a range with gaps count as not continuous.
    // Ranges 0 to 120 and 80 to 500 merge into one interval and set it to 1; 0 to 120 and 200 to
    // 500 leave two intervals and it stays 0.
    m_continuous = 0;
    CString status;
    if (merged.empty())
        status = TranslateText("QV001596", "No images selected");
    else
    {
        CString list;
        for (size_t i = 0; i < merged.size(); ++i)
        {
            const CString low = T2SU(nullptr, merged[i].minimum, -1, 1);
            const CString high = T2SU(nullptr, merged[i].maximum, -1, 1);
            // A separate string is needed because list is itself an argument of the Format call
            // and must not be overwritten while it is read.
            CString next;
            next.Format(i == 0 ? "%s(%s - %s)" : "%s, (%s - %s)", list.GetString(), low.GetString(), high.GetString());
            list = next;
        }
        if (merged.size() == 1)
        {
            m_continuous = 1;
            status = TranslateText("QV001597", "Combined range") + ": " + list;
        }
        else
            status = TranslateText("QV001598", "Combined range is not continuous") + ": " + list;
    }
    SetDlgItemText(static_cast<int>(kStatus), status);
    // The colour is chosen in OnCtlColor while the text is painted, so the text must be painted
    // again after m_continuous changes.
    if (CWnd* text = GetDlgItem(static_cast<int>(kStatus)))
        text->Invalidate();
}

void CSuperFrameDialog::UpdateSaveButton()
{
    // One image is enough: a single valid range merges into one interval and counts as continuous.
    if (CWnd* save = GetDlgItem(static_cast<int>(kSave)))
        save->EnableWindow(m_reference && m_continuous ? TRUE : FALSE);
}

HBRUSH CSuperFrameDialog::OnCtlColor(CDC* dc, CWnd* control, UINT)
{
    // With no images m_continuous is 0 too, so "No images selected" also appears in
    // kBrokenRangeColor.
    if (dc && control && control->GetDlgCtrlID() == static_cast<int>(kStatus))
        dc->SetTextColor(m_continuous ? GetSysColor(COLOR_BTNTEXT) : kBrokenRangeColor);
    return nullptr;
}

void CSuperFrameDialog::OnPaint()
{
    // Created even when no slot is filled, because it is what marks the window's update region as
    // painted.
    CPaintDC dc(this);
    for (int slot = 0; slot < kSlotCount; ++slot)
    {
        ThermoPicture* picture = GetSlotPicture(slot);
        CWnd* frame = GetDlgItem(static_cast<int>(kPictureFrames[slot]));
        if (!picture || !frame)
            continue;
        // The frame control is hidden while its slot is filled but still keeps its rectangle,
        // which serves as the picture's place. GetWindowRect gives screen coordinates, hence the
        // conversion.
        CRect place;
        frame->GetWindowRect(&place);
        ScreenToClient(&place);
        picture->Draw(&dc, place, SRCCOPY, 0, RGB(0, 0, 0));
    }
}

void CSuperFrameDialog::OnSave()
{
    if (!m_reference)
        return;
    // Works the ranges out afresh, so that the check below rests on the pictures about to be
    // combined.
    UpdateStatus();
    if (!m_continuous)
        return;
    // Frames are handed over in slot order with empty slots skipped: images in slots 0 and 2
    // become frames 0 and 1.
    std::vector<CRefcountPtr<CThermo>> frames;
    for (const CRefcountPtr<ThermoPicture>& picture : m_slots)
        if (picture)
            frames.push_back(CRefcountPtr<CThermo>(picture->GetThermo()));
    CRefcountPtr<CThermo> combined = CThermo::Create();
    CKaloTypeSuperFrame type;
    if (!type.LoadFromKaloImages(combined, frames))
    {
        ShowWarning("QV001599", "Super frame image was not created.");
        return;
    }

    // Folder and base name are suggested from the reference picture, while extension and file
    // filter come from the combined thermogram, as that is what gets written.
    CString folder, name, base;
    SplitPath2(m_reference->GetPath(), &folder, &name, 0);
    SplitName2(name, &base, nullptr);
    const CString extension = GetKaloSaveExtension(combined);
    const CString filter = GetKaloSaveFilter(combined);
    CFilePreviewDialog dialog(FALSE, extension.IsEmpty() ? nullptr : extension.GetString(), base.GetString(),
                              OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.GetString(), this);
    // The structure keeps only the pointer, so folder has to stay alive and unchanged until
    // DoModal returns.
    dialog.m_ofn.lpstrInitialDir = folder.GetString();
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    CString error;
    // After a failed save, as after a cancelled file dialog, this dialog stays open with its slots
    // filled, so the user can try again.
    if (!CKalo::Save(combined, path, nullptr, &error))
    {
        AfxMessageBox(error, MB_OK | MB_ICONERROR);
        return;
    }
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    // The new file is opened only when no thermogram document exists; one that is already open is
    // left as it is.
    if (app && !app->GetThermoDoc())
    {
        CString savedFolder, savedName;
        SplitPath2(path, &savedFolder, &savedName, 0);
        app->OpenFolderAsSequence(savedFolder, {savedName});
    }
    EndDialog(IDOK);
}
} // namespace quarnet
