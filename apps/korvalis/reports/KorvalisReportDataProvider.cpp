/*
 * Gives report generation its view of the program: the clipart and field schemes a template may
 * use, the frame data of an image, and the settings and about boxes. An image travels as a text
 * key, "classid:source", which ReportImageKeyParts splits and turns back into a preloaded image;
 * GetFrameData opens that image in the document and then hands out frame data bound to the
 * document. The settings sheet opens from a thread timer, so ShowSettings, the timer callback and
 * the destructor share the SettingsTimers map and the provider's m_pending.
 */
#include "korvalis/reports/KorvalisReportDataProvider.h"

#include "afx/WinApp.h"
#include "afx/Wnd.h"
#include "basalt/TranslatorCSV.h"
#include "basalt_desk/AboutWindow.h"
#include "com/ComError.h"
#include "kalo/core/PreSequenceImage.h"
#include "kalo/core/PreloadImage.h"
#include "kalo/types/KaloSq.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoPicture.h"
#include "korvalis/reports/KorvalisReportFrameData.h"
#include "korvalis/reports/KorvalisReportFrameEditor.h"
#include "korvalis/reports/ReportFieldSchemes.h"
#include "korvalis/reports/ReportFieldValueFill.h"
#include "korvalis/shell/ApplicationInfo.h"
#include "korvalis/shell/ApplicationSettingsDialog.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "ovlogic/LegacyNotations.h"
#include "ovlogic_desk/NotationsBriefcaseDialog.h"
#include "ovlogic_desk/OvShell.h"

#include <charconv>
#include <map>

namespace quarnet
{
namespace
{
KorvalisApp* App()
{
    return dynamic_cast<KorvalisApp*>(AfxGetApp());
}

ThermoDoc* Document()
{
    KorvalisApp* app = App();
    return app ? app->GetThermoDoc() : nullptr;
}

// Pending settings requests by the id of their thread timer; a killed timer's entry is null.
std::map<UINT_PTR, CKorvalisReportDataProvider::PendingSettings*>& SettingsTimers()
{
    static std::map<UINT_PTR, CKorvalisReportDataProvider::PendingSettings*> timers;
    return timers;
}

// Runs from the message loop of the thread that set the timer. The map lookup tells a live request
// from a stale one: KillTimer does not take back a WM_TIMER already queued, so the id may belong
// to a provider that is gone.
void OnSettingsTimer(HWND, UINT, UINT_PTR id, DWORD)
{
    auto& timers = SettingsTimers();
    const auto it = timers.find(id);
    CKorvalisReportDataProvider::PendingSettings* pending = it == timers.end() ? nullptr : it->second;
    if (!pending)
        return;
    ::KillTimer(nullptr, id);
    // The request is settled before the sheet opens because DoModal runs a message loop of its
    // own: a timer still alive would fire again every 10 ms, and the provider may be released
    // meanwhile, so pending is not touched once its parent has been read. With timerId back at 0,
    // the next ShowSettings sets a new timer.
    it->second = nullptr;
    pending->timerId = 0;
    CWnd* parent = pending->parent ? CWnd::FromHandle(pending->parent) : nullptr;
    ApplicationSettingsDialog dialog(parent, kSettingsPagesAll);
    dialog.SetActivePage(2); // the "Reports" page
    dialog.DoModal();
}

// Each key goes to TranslateText together with its English text. The colours are COLORREF values,
// with blue in the high byte: 0x00CCFF is red FF, green CC, blue 00.
struct ClipartRow
{
    const char* id;
    const char* captionKey;
    const char* caption;
    const char* descriptionKey;
    const char* description;
    COLORREF first;
    COLORREF second;
    int width;
    int height;
    DWORD options;
    // A bit mask: 15 covers bits 0 to 3, and 31 adds bit 4.
    DWORD allowed;
};

// An id has to match a case in CKorvalisReportFrameData::GetPicture, which compares the text
// exactly and answers 0 for one it does not know, so a new row needs a case there too.
const ClipartRow kCliparts[] = {
    {"ImagePoints", "OV0171", "Spots", "S0200", "List of analysis spots and hot spots.", 0x006600, 0x00CC99, 181, 62, 2,
     15},
    {"ImageInfo", "S0201", "Image Info", "S0202", "Table of image parameters (filename, date, time, etc.).", 0x99FF00,
     0x808000, 186, 121, 0, 15},
    {"Infrared", "S0203", "Infrared Image", "S0204", "Infrared image and temperature scale.", 0x00CCFF, 0x0066CC, 408,
     240, 0, 31},
    {"Visual", "S0205", "Visual Image", "S0206", "Visual image linked to the infrared image.", 0xFFCC99, 0xFF0000, 320,
     240, 4, 15},
    {"Profile", "S0207", "Profile Diagram", "S0208", "Diagram showing temperatures along some line.", 0x6699FF,
     0x0033CC, 474, 180, 4, 15},
    {"Histogram", "S0173", "Histogram", "S0210", "Diagram showing temperature distribution in some area.", 0x9999FF,
     0x0066CC, 474, 180, 4, 15},
    {"EnvelopeProfile", "S0177", "Envelope Profile", "S0212", "Min-max temperature at every line of an area.", 0x5C610E,
     0xCCD61F, 474, 180, 4, 15},
    {"MixedTrend", "QV000116", "Mixed Trend", "QV001918", "An object temperature change over time.", 0x074944, 0x6AF0E7,
     474, 180, 4, 15},
    {"PointTrend", "S0180", "Point Trend", "S0214", "A spot temperature change over time.", 0x074944, 0x6AF0E7, 474,
     180, 4, 15},
    {"AreaTrend", "S0182", "Area Trend", "S0216", "Min-max-average temperature in an area over time.", 0x074944,
     0x6AF0E7, 474, 180, 4, 15},
    {"BoxlineTrend", "S0183", "Box Line Trend", "S0218", "Envelope profile for a sequence of images.", 0x074944,
     0x6AF0E7, 474, 180, 4, 15},
};

// Windows does not allow this character in file names, so it cannot be mistaken for part of the
// sequence's path.
constexpr char kSequenceIndexSeparator = '|';
} // namespace

// ---------------------------------------------------------------------------------------------
// Report image keys

ReportImageKeyParts ReportImageKeyParts::FromImage(CPreloadImage* image)
{
    ReportImageKeyParts parts;
    if (!image)
        return parts;
    parts.classId = image->GetPreImageClassId();
    parts.source = image->GetPath();
    // The path alone names the whole sequence, so the frame's index is put behind it: the first
    // frame of D:\a.seq gives "D:\a.seq|0".
    if (auto* frame = dynamic_cast<CPreSequenceImage*>(image))
    {
        CString index;
        index.Format("%c%zu", kSequenceIndexSeparator, frame->GetFrameIndex());
        parts.source += index;
    }
    return parts;
}

ReportImageKeyParts ReportImageKeyParts::FromText(const CString& key)
{
    ReportImageKeyParts parts;
    // Cutting at the first colon leaves later ones in the source: "K:D:\a.jpg" gives class "K" and
    // source "D:\a.jpg". A source with a drive letter therefore needs its class in front.
    const int colon = key.Find(':');
    if (colon < 0)
    {
        parts.classId = CPreSingleImage::PreImageClassId();
        parts.source = key;
        return parts;
    }
    parts.classId = key.Left(colon);
    parts.source = key.Mid(colon + 1);
    return parts;
}

CString ReportImageKeyParts::Join() const
{
    // FromText undoes this as long as classId itself holds no colon.
    return classId + ":" + source;
}

CRefcountPtr<CPreloadImage> ReportImageKeyParts::CreatePreloadImage() const
{
    if (source.IsEmpty())
        return {};
    CRefcountPtr<CPreloadImage> image;
    if (classId == CPreSingleImage::PreImageClassId())
        image = new CPreSingleImage(source);
    else if (classId == CPreStreamImage::PreImageClassId())
        image = new CPreStreamImage(source);
    else if (classId == CPreSequenceImage::PreImageClassId())
    {
        // Position -1 means no separator and 0 an empty path; both give no image.
        const int bar = source.ReverseFind(kSequenceIndexSeparator);
        if (bar <= 0)
            return {};
        const CString path = source.Left(bar);
        const std::string digits = source.Mid(bar + 1).str();
        size_t index = 0;
        // from_chars takes neither leading blanks nor a plus sign, and reports a number too large
        // for size_t through ec. Comparing end with the end of the text turns down trailing
        // characters, so "12" passes and "12x" does not.
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty())
            return {};
        CKaloSq::factory* factory = CKaloSqManager::IsSequence(path);
        CRefcountPtr<CKaloSq> sequence = factory ? factory->Create(path) : CRefcountPtr<CKaloSq>();
        // Frame indexes start at 0: a sequence of 10 frames accepts 0 to 9.
        if (!sequence || index >= sequence->GetFrameCount())
            return {};
        image = new CPreSequenceImage(sequence, index);
    }
    if (!image || !image->IsValid())
        return {};
    return image;
}

ReportImageKeyParts GetCurrentReportImageKeyParts(ThermoDoc* document)
{
    ReportImageKeyParts parts;
    if (!document)
        return parts;
    CPreloadImage* frame = document->GetImageSequence()->GetFrame(document->GetCurrentFrameIndex());
    // A null frame fails the cast as well and goes on to the document's path.
    if (dynamic_cast<CPreSequenceImage*>(frame))
        return ReportImageKeyParts::FromImage(frame);
    parts.classId = CPreSingleImage::PreImageClassId();
    parts.source = document->GetImagePath();
    return parts;
}

int OpenReportImage(const CString& imageKey, int flag)
{
    // The image is made and checked before any document is touched, so a key that gives none
    // leaves the one on show as it was.
    CRefcountPtr<CPreloadImage> image = ReportImageKeyParts::FromText(imageKey).CreatePreloadImage();
    if (!image)
        return 0;
    // The flag matters just for a document that is already there; OpenImageFiles is not given it.
    if (ThermoDoc* document = Document())
        return document->OpenImage(image, flag, 0);
    KorvalisApp* app = App();
    return app ? app->OpenImageFiles({image}) : 0;
}

// ---------------------------------------------------------------------------------------------
// The provider

CKorvalisReportDataProvider::CKorvalisReportDataProvider()
{
    m_pending.owner = this;
}

// A request still waiting points into this object. Nulling its map entry makes a timer message
// that is already queued find nothing to do, instead of reading the destroyed m_pending.
CKorvalisReportDataProvider::~CKorvalisReportDataProvider()
{
    if (m_pending.timerId)
    {
        ::KillTimer(nullptr, m_pending.timerId);
        SettingsTimers()[m_pending.timerId] = nullptr;
    }
}

void CKorvalisReportDataProvider::CreateProvider(CRefcountPtr<IReportDataProvider>& out)
{
    CreateReportDataProvider(out);
}

void CreateReportDataProvider(CRefcountPtr<IReportDataProvider>& out)
{
    out = new CKorvalisReportDataProvider;
}

CString CKorvalisReportDataProvider::GetId()
{
    return "Korvalis.ReportDataProvider";
}

CString CKorvalisReportDataProvider::GetDisplayName()
{
    return GetProductDisplayName(GetApplicationInfo());
}

CString CKorvalisReportDataProvider::GetHomePage()
{
    ProductRecord record;
    GetApplicationInfo()->GetProductRecord(record);
    return record.homePage;
}

int CKorvalisReportDataProvider::ShowSettings(CWnd* parent)
{
    // Stored before the test of timerId, so a repeated call moves the waiting request to its own
    // window. The handle is kept and not the CWnd, since the callback runs after this call has
    // returned.
    m_pending.parent = parent ? parent->GetSafeHwnd() : nullptr;
    if (m_pending.timerId)
        return 1;
    // With no window the id passed in is ignored and the system chooses one, so the returned id is
    // the one to keep. The callback waits for this thread to dispatch messages, which leaves time
    // to enter the request in the map.
    m_pending.timerId = ::SetTimer(nullptr, 0, 10, &OnSettingsTimer);
    if (m_pending.timerId)
        SettingsTimers()[m_pending.timerId] = &m_pending;
    return 1;
}

int CKorvalisReportDataProvider::ShowAbout(CWnd* parent)
{
    CRefcountPtr<IApplicationInfo> info = GetApplicationInfo();
    ProductRecord record;
    info->GetProductRecord(record);
    CAboutWindow::ProductInfo product;
    product.name = record.displayName.IsEmpty() ? info->GetProductName() : record.displayName;
    product.company = record.companyName;
    product.homePage = record.homePage;
    if (KorvalisApp* app = App())
        product.versionLine = KorvalisApp::FormatVersionLine(info->GetProductName(), app->GetProgramVersion());
    return CAboutWindow::Create(product, 0, parent);
}

void CKorvalisReportDataProvider::GetPolicyScheme(CRefcountPtr<CReportPolicyScheme>& out)
{
    out = CReportPolicyScheme::Create();
}

void CKorvalisReportDataProvider::GetClipartScheme(CRefcountPtr<CReportClipartScheme>& out)
{
    out = new CReportClipartScheme;
    for (const ClipartRow& row : kCliparts)
    {
        CString caption = TranslateText(row.captionKey, row.caption);
        // This caption joins two texts; with the English ones it reads "Box Line Trend / Profile
        // Trend Envelope".
        if (CString(row.id) == "BoxlineTrend")
            caption += " / " + TranslateText("QV000027", "Profile Trend Envelope");
        out->Append(new CReportClipartTraits(row.id, caption, TranslateText(row.descriptionKey, row.description),
                                             row.first, row.second, SIZE{row.width, row.height}, row.options,
                                             row.allowed));
    }
}

void CKorvalisReportDataProvider::GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>& out)
{
    out = GetReportFieldSets().scheme;
}

int CKorvalisReportDataProvider::GetNotationFieldScheme(const CString& imagePath, CRefcountPtr<CReportFieldScheme>& out)
{
    CRefcountPtr<CReportFieldScheme> scheme = new CReportFieldScheme;
    if (!BuildImageNotationFieldScheme(imagePath, *scheme))
        _com_issue_error(E_FAIL);
    // Assigned last, so out keeps its former value when the conversion throws.
    out = scheme;
    return 1;
}

int CKorvalisReportDataProvider::SelectNotationFieldScheme(CWnd* parent, CRefcountPtr<CReportFieldScheme>& out)
{
    // The dialog works on the main frame's shell; with another kind of main window, or no shell,
    // the call answers 0 and shows nothing.
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    COvShell* shell = main ? main->GetShell() : nullptr;
    if (!shell)
        return 0;
    CNotationsBriefcaseDialog dialog(shell, CNotationsBriefcaseDialog::modeSelect, parent);
    if (dialog.DoModal() != IDOK)
        return 0;
    // An item of another kind than COvNotationsItem gives null here and counts as no choice.
    auto item = std::dynamic_pointer_cast<COvNotationsItem>(dialog.GetSelectedNotationItem());
    if (!item)
        return 0;
    CLegacyNotations notations(0);
    if (!item->LoadNotations(notations))
        return 0;
    CRefcountPtr<CReportFieldScheme> scheme = new CReportFieldScheme;
    if (!BuildNotationFieldScheme(notations, *scheme))
        _com_issue_error(E_FAIL);
    out = scheme;
    return 1;
}

void CKorvalisReportDataProvider::StartFrameEditor(const CReportFrameEditorStartupInfo& startup,
                                                   IReportFrameEditorFeedback* feedback,
                                                   CRefcountPtr<IReportFrameEditor>& out)
{
    out = new KorvalisReportFrameEditor(startup, feedback);
}

int CKorvalisReportDataProvider::GetFrameData(const CString& imageKey, CRefcountPtr<IReportFrameData>& out)
{
    // The image becomes the one on show in the program, as the frame data is computed from the
    // open document.
    if (!OpenReportImage(imageKey, 0))
        return 0;
    // Fetched after the opening, because there may have been no document before it.
    ThermoDoc* document = Document();
    if (!document)
        return 0;
    out = new CKorvalisReportFrameData(document, document->GetCurrentFrameIndex(), 1);
    return 1;
}
} // namespace quarnet
