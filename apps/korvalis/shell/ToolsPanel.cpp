/*
 * Builds the tool pages as children of one rollout and keeps each page's state in step with
 * application messages. The constructor makes only the page objects; OnCreate gives them windows,
 * adds them as panes and sets the state for "no document". After that OnAppMessage drives
 * everything: a first frame or a restarted image set goes through UpdateForDocument, a presented
 * frame through UpdateForPicture, and the emissivity map page sees every message last. The free
 * functions at the end find the panel through the main frame, so their callers need no pointer to
 * it.
 */
#include "korvalis/shell/ToolsPanel.h"

#include "basalt/TranslatorCSV.h"
#include "korvalis/acquisition/CameraLinkStatusDialog.h"
#include "korvalis/acquisition/DialogGPS.h"
#include "korvalis/document/OpticsDialog.h"
#include "korvalis/document/CameraInfoWindow.h"
#include "korvalis/document/DocumentPicture.h"
#include "korvalis/document/ImageSequenceDialog.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/SuperFrameDialog.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoDocQueries.h"
#include "korvalis/filters/EmisMapView.h"
#include "korvalis/reports/DialogMultiExport.h"
#include "korvalis/shell/ImageMetadataWindow.h"
#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"
#include "korvalis/shell/MainFrameDocument.h"
#include "korvalis/shell/VisualTheme.h"
#include "xtp/DockingPane.h"

namespace quarnet
{
BEGIN_MESSAGE_MAP(ToolsPanel, CRolloutContainer)
ON_WM_CREATE()
END_MESSAGE_MAP()

DWORD ToolsPanel::PageStyle(int id)
{
    // These two pages are added without any style bits, not even the one the other pages share.
    if (id == pageMetadata || id == pageCameraStatus)
        return 0;
    // For example, pageGPS gets 0x10000000 and pageOptics gets 0x10000000 + 0x20000 = 0x10020000.
    DWORD style = 0x10000000;
    if (id == pageImageInfo || id == pageOptics || id == pagePictureExport)
        style += 0x20000;
    return style;
}

// The page getters return valid objects from here on, but the pages have no windows until OnCreate
// has run.
ToolsPanel::ToolsPanel()
    : CRolloutContainer(1), AppMessageSubscriber(1), m_cameraStatus(std::make_unique<CameraLinkStatusDialog>()),
      m_sequencePlayer(std::make_unique<ImageSequenceDialog>(0, 1)), m_imageInfo(std::make_unique<CameraInfoWindow>()),
      m_metadata(std::make_unique<ImageMetadataWindow>()), m_gps(std::make_unique<CDialogGPS>()),
      m_optics(std::make_unique<OpticsDialog>()), m_emisMaps(std::make_unique<EmisMapView>()),
      m_pictureExport(std::make_unique<CDialogMultiExport>()), m_superFrames(std::make_unique<SuperFrameDialog>())
{
}

// The pages are released by hand while the panel itself is still whole, before the base class
// destructors run.
ToolsPanel::~ToolsPanel()
{
    m_superFrames.reset();
    m_pictureExport.reset();
    m_emisMaps.reset();
    m_optics.reset();
    m_gps.reset();
    m_metadata.reset();
    // OnCreate installed the raw pointer of the image information window. It has to be withdrawn
    // before the window object is deleted, or the installed pointer would dangle.
    InstallDocumentPictureInformation(nullptr);
    m_imageInfo.reset();
    m_sequencePlayer.reset();
    m_cameraStatus.reset();
}

int ToolsPanel::OnCreate(LPCREATESTRUCT create)
{
    if (CWnd::OnCreate(create) == -1)
        return -1;
    if (IVisualTheme* theme = GetVisualTheme())
        SetStyler(theme->GetRolloutStyler());
    // Every page gets its window, with the panel as parent, before the first AddPane call receives
    // it.
    m_cameraStatus->Create(this);
    m_sequencePlayer->Create(1, nullptr, this);
    m_imageInfo->Create(this);
    InstallDocumentPictureInformation(m_imageInfo.get());
    m_metadata->Create(this);
    m_superFrames->Create(this);
    m_gps->Create(this);
    m_optics->Create(this);
    m_emisMaps->Create(this);
    m_pictureExport->Create(this);

    // The order of these calls is independent of the id values: camera status has id 8 but is
    // added first. Later calls address a page by its id. Three pages pass null instead of a
    // translated caption.
    AddPane(m_cameraStatus.get(), pageCameraStatus, nullptr, PageStyle(pageCameraStatus));
    AddPane(m_sequencePlayer.get(), pageSequencePlayer, TranslateText("S0028", "Sequence Player"),
            PageStyle(pageSequencePlayer));
    AddPane(m_imageInfo.get(), pageImageInfo, nullptr, PageStyle(pageImageInfo));
    AddPane(m_metadata.get(), pageMetadata, nullptr, PageStyle(pageMetadata));
    AddPane(m_superFrames.get(), pageSuperFrames, TranslateText("QV001801", "Super Frames"),
            PageStyle(pageSuperFrames));
    AddPane(m_gps.get(), pageGPS, TranslateText("QV001272", "GPS Data"), PageStyle(pageGPS));
    AddPane(m_optics.get(), pageOptics, TranslateText("S0022", "Optics"), PageStyle(pageOptics));
    AddPane(m_emisMaps.get(), pageEmisMaps, TranslateText("S0027", "Emissivity/Ambient Maps"), PageStyle(pageEmisMaps));
    AddPane(m_pictureExport.get(), pagePictureExport, TranslateText("S0030", "MSO Picture Export"),
            PageStyle(pagePictureExport));

    // UpdateForDocument does not touch the sequence player, the emissivity maps or the optics
    // page, so their starting state is set separately. For optics, the page itself decides whether
    // it is available without a document.
    UpdateForDocument(nullptr, FALSE);
    EnablePane(pageSequencePlayer, FALSE);
    EnablePane(pageEmisMaps, FALSE);
    m_optics->SetDocument(nullptr);
    EnablePane(pageOptics, m_optics->IsAvailable(nullptr));
    return 0;
}

// Without a KorvalisApp object the mode counts as 0, the mode in which picture export may be
// enabled.
int ToolsPanel::CurrentMode() const
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app ? app->GetApplicationMode().GetMode() : 0;
}

// The base class handles both directions first; only an expanding page goes on to bring the tools
// pane into view. ShowPane is skipped when the tools pane is already the active one.
void ToolsPanel::OnPanePopup(int id, BOOL expand)
{
    CRolloutContainer::OnPanePopup(id, expand);
    if (!expand)
        return;
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (!frame)
        return;
    CXTPDockingPaneManager& manager = frame->GetPanes().GetManager();
    CXTPDockingPane* active = manager.GetActivePane();
    if (!active || active->GetID() != MainFramePanes::paneTools)
        manager.ShowPane(MainFramePanes::paneTools, TRUE);
}

// The `on &&` tests come first so that a call with FALSE, which may pass a null document, runs
// none of the document queries. The super frames page is shown or hidden, while the others are
// enabled or disabled.
void ToolsPanel::UpdateForDocument(ThermoDoc* doc, BOOL on)
{
    EnablePane(pageImageInfo, on);
    EnablePane(pageMetadata, on && HasImageMetadata(doc));
    ShowPane(pageSuperFrames, on && IsMultiImageDocument(doc));
    EnablePane(pageGPS, on && HasGPSData(doc));
    EnablePane(pagePictureExport, on && IsWordProcessorUsable() && CurrentMode() == 0);
}

// Covers only what can differ from picture to picture; image information and picture export keep
// the state UpdateForDocument gave them.
void ToolsPanel::UpdateForPicture(ThermoDoc* doc)
{
    if (HasImageMetadata(doc))
    {
        ShowPane(pageMetadata, TRUE);
        EnablePane(pageMetadata, TRUE);
    }
    else
        EnablePane(pageMetadata, FALSE);
    ShowPane(pageSuperFrames, IsMultiImageDocument(doc));
    // Two different queries are at work: HasGPSFrame can only bring the page into view, never hide
    // it, while HasGPSData decides whether it is enabled.
    if (HasGPSFrame(doc))
        ShowPane(pageGPS, TRUE);
    EnablePane(pageGPS, HasGPSData(doc));
}

void ToolsPanel::OnAppMessage(const AppMessage& message)
{
    // Null when the message comes from something other than a ThermoDoc, such as the ImageSequence
    // that ImagesInserted looks for.
    auto* doc = dynamic_cast<ThermoDoc*>(message.source);
    switch (message.code)
    {
    case AppMsg::ImagesInserted:
        // A single frame leaves the player page as it was; two or more enable it. Disabling is
        // left to ImageSetRestarted.
        if (auto* set = dynamic_cast<ImageSequence*>(message.source); set && set->GetFrameCount() > 1)
            EnablePane(pageSequencePlayer, TRUE);
        break;
    case AppMsg::FramePresented:
        UpdateForPicture(doc);
        break;
    case AppMsg::ModeChanged:
        EnablePane(pagePictureExport, message.param == 0 && GetThermoDocument() != nullptr);
        break;
    case AppMsg::FirstFramePresented:
        UpdateForDocument(doc, TRUE);
        if (doc && doc->GetImageSequence()->GetFrameCount() > 1)
        {
            EnablePane(pageSequencePlayer, TRUE);
            PopupPane(pageSequencePlayer, FALSE, TRUE);
        }
        m_optics->SetDocument(doc);
        EnablePane(pageOptics, m_optics->IsAvailable(doc));
        // Ends the hold begun by ImageSetRestarted, after the pages have been given their state
        // for the new document.
        ReleaseIdleHold();
        break;
    case AppMsg::ImageSetRestarted:
        // Opening the next file restarts the set and presents its first frame at once: the pages
        // disabled here are mostly enabled again then, so their windows wait for that (or for the
        // message loop, when no frame follows) instead of being hidden and shown again.
        HoldLayoutUntilIdle();
        // The same state as at the end of OnCreate, except for the emissivity maps, which are
        // handled below the switch.
        UpdateForDocument(nullptr, FALSE);
        EnablePane(pageSequencePlayer, FALSE);
        m_optics->SetDocument(nullptr);
        EnablePane(pageOptics, m_optics->IsAvailable(nullptr));
        break;
    case AppMsg::LiveSupplyAttached:
        PopupPane(pageCameraStatus, TRUE, TRUE);
        break;
    default:
        break;
    }
    // Runs after whichever case was taken, so a case must leave with break, not return. The page's
    // enabled state is recomputed only when the page answers that the message concerned it.
    if (m_emisMaps->OnAppMessage(message))
        EnablePane(pageEmisMaps, m_emisMaps->HasPlaces());
}
// Also does nothing when the pane's window is missing or is not a ToolsPanel.
void PopupToolsPanelPage(int page)
{
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (!frame)
        return;
    if (auto* panel = dynamic_cast<ToolsPanel*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneTools)))
        panel->PopupPane(page, TRUE, TRUE);
}

// The panel keeps ownership, so the returned pointer is valid only as long as the panel exists.
CameraInfoWindow* FindImageInfoWindow()
{
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    auto* panel =
        frame ? dynamic_cast<ToolsPanel*>(frame->GetPanes().GetFixedWindow(MainFramePanes::paneTools)) : nullptr;
    return panel ? panel->GetImageInfoWindow() : nullptr;
}
} // namespace quarnet
