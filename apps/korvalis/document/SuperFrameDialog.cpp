/*
 * Shows a checkable row for each image of the current thermogram and carries the checks to and
 * from the document as a bit mask, bit 0 for the first row. Application messages drive Refresh,
 * which reads the document and passes count, mask and times to Update; a click takes the other
 * way, from OnCheckChange to the document. The free functions at the end read and replace the
 * calibration of the raw frame on show and share the lookup in FrameSource.
 */
#include "korvalis/document/SuperFrameDialog.h"

#include "afx/MessageBox.h"
#include "afx/Resource.h"
#include "basalt/TranslatorCSV.h"
#include "kalo/core/ExposureParams.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/core/SuperFrameCalibration.h"
#include "kalo/core/Thermo.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocQueries.h"
#include "omnikit/OfflineCalibrationDialog.h"

#include <mutex>

#ifndef LBS_NOSEL
// Defined here only if the included headers lack it. With this style the rows can be checked but
// not selected.
#define LBS_NOSEL 0x4000L
#endif

namespace quarnet
{
namespace
{
void RegisterTemplate()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       afx::RegisterDialog(
                           nullptr, afx::DialogTemplate{SuperFrameDialog::IDD,
                                                        "",
                                                        0,
                                                        0,
                                                        109,
                                                        54,
                                                        WS_CHILD,
                                                        "MS Shell Dlg",
                                                        8,
                                                        {
                                                            {"ListBox", SuperFrameDialog::kList, "", 0, 0, 109, 54,
                                                             WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWFIXED |
                                                                 LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOSEL},
                                                        }});
                   });
}
} // namespace

BEGIN_MESSAGE_MAP(SuperFrameDialog, CDialog)
ON_CLBN_CHKCHANGE(SuperFrameDialog::kList, OnCheckChange)
ON_WM_GETMINMAXINFO()
ON_WM_SIZE()
END_MESSAGE_MAP()

SuperFrameDialog::SuperFrameDialog() : AppMessageSubscriber(1) {}

SuperFrameDialog::~SuperFrameDialog() = default;

BOOL SuperFrameDialog::Create(CWnd* parent)
{
    // The template must be registered before the child window is created from it.
    RegisterTemplate();
    return CreateChildFromTemplate(IDD, parent);
}

BOOL SuperFrameDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(kList, this);
    return TRUE;
}

void SuperFrameDialog::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    // A size message can arrive before OnInitDialog has attached the list, when there is no window
    // to move yet.
    if (m_list.m_hWnd)
        m_list.MoveWindow(0, 0, cx, cy);
}

void SuperFrameDialog::OnGetMinMaxInfo(MINMAXINFO* info)
{
    info->ptMinTrackSize.x = 120;
    info->ptMaxTrackSize.x = 20000;
}

// Letters start again after 26 rows: row 0 is A, row 25 is Z, row 26 is A. RowText(1, 12.5) gives
// "Frame B - 12.5 µs" in English; the two escaped bytes are the micro sign in UTF-8.
CString SuperFrameDialog::RowText(int i, double microseconds)
{
    CString text = TranslateText("S0142", "Frame");
    text += ' ';
    text += static_cast<char>('A' + i % 26);
    if (microseconds != 0)
    {
        CString time;
        time.Format(" - %g \xC2\xB5s", microseconds);
        text += time;
    }
    return text;
}

void SuperFrameDialog::Refresh(ThermoDoc* doc)
{
    // Set even if Update then finds nothing changed, so that a later click writes to the document
    // now shown.
    m_doc = doc;
    const CThermo* thermo = doc ? doc->GetThermo() : nullptr;
    const int count = thermo ? thermo->m_imageCount : 0;
    const unsigned mask = doc ? GetDocumentImageMask(doc) : 0;
    Update(count, mask, GetIntegrationTimes(thermo));
}

void SuperFrameDialog::Update(int count, unsigned mask, const std::vector<double>& times)
{
    if (count == m_count && mask == m_mask && times == m_times)
        return;
    m_mask = mask;
    // Compared before the members are overwritten below, otherwise no change would be seen. A
    // change of the mask alone keeps the rows and only sets the checks again.
    const bool rebuild = count != m_count || times != m_times;
    m_times = times;
    m_count = count;
    if (!m_list.m_hWnd)
        return;
    if (rebuild)
    {
        m_list.ResetContent();
        // There may be fewer times than rows; a row without one gets 0, which RowText leaves out.
        for (int i = 0; i < count; ++i)
            m_list.AddString(RowText(i, i < static_cast<int>(times.size()) ? times[static_cast<size_t>(i)] : 0.0));
    }
    // Bit i stands for row i, so mask 5 checks Frame A and Frame C. The remainder keeps the shift
    // below the 32 bits of the mask, as a longer shift is undefined.
    for (int i = 0; i < m_list.GetCount(); ++i)
        m_list.SetCheck(i, (mask >> (i % 32)) & 1u ? BST_CHECKED : BST_UNCHECKED);
}

void SuperFrameDialog::OnCheckChange()
{
    unsigned mask = 0;
    for (int i = 0; i < m_list.GetCount(); ++i)
        if (m_list.GetCheck(i) == BST_CHECKED)
            mask |= 1u << (i % 32);
    // Remembered before the document is told, so a Refresh that brings the same mask back returns
    // early in Update.
    m_mask = mask;
    if (m_doc)
        SetDocumentImageMask(m_doc, mask);
}

void SuperFrameDialog::OnAppMessage(const AppMessage& message)
{
    switch (message.code)
    {
    case AppMsg::FramePresented:
        // A source that is not a ThermoDoc casts to null, which empties the list.
        Refresh(dynamic_cast<ThermoDoc*>(message.source));
        break;
    case AppMsg::ImageSetRestarted:
        // Drops the document pointer along with the rows, so no later click reaches that document.
        Refresh(nullptr);
        break;
    default:
        break;
    }
}

namespace
{
IRawFrameSource* FrameSource(ThermoDoc* doc)
{
    if (!doc)
        return nullptr;
    CPreloadImage* frame = doc->GetImageSequence()->GetFrame(doc->GetCurrentFrameIndex());
    return frame ? GetRawFrameSource(frame) : nullptr;
}
} // namespace

BOOL CanChangeFrameCalibration(ThermoDoc* doc)
{
    IRawFrameSource* source = FrameSource(doc);
    if (!source)
        return FALSE;
    SuperFrameCalibration calibration;
    // The calibration is read only to learn whether it can be; whether it may be changed is not
    // tested here. The command can therefore be enabled and still end in the second message of
    // ChangeFrameCalibration.
    return source->GetCalibration(calibration);
}

void ChangeFrameCalibration(ThermoDoc* doc, CWnd* parent)
{
    IRawFrameSource* source = FrameSource(doc);
    if (!source)
        return;
    SuperFrameCalibration calibration;
    if (!source->GetCalibration(calibration))
    {
        AfxMessageBox(TranslateText("QV001639", "Calibration of this image cannot be changed."), MB_ICONINFORMATION);
        return;
    }
    if (!calibration.IsChangeableCalibration())
    {
        AfxMessageBox(TranslateText("QV001640", "Calibration of this image cannot be changed. Image pixels had "
                                                "been stored with NUC applied."),
                      MB_ICONINFORMATION);
        return;
    }
    // The source is written only after OK, so cancelling leaves the frame's calibration as it was.
    OfflineCalibrationDialog dialog(calibration, GetExposureParams(doc->GetThermo()), parent);
    if (dialog.DoModal() != IDOK)
        return;
    // Filters are run only when the source reports that it took the new calibration.
    if (source->SetCalibration(dialog.GetCalibration()))
        doc->RunPendingFilters();
}
} // namespace quarnet
