#pragma once
// The window of the main frame's "Tools Panel" pane: a rollout of nine tool pages that it
// enables, shows and pops up as the current document and the application mode change.

#include "basalt/RolloutContainer.h"
#include "korvalis/shell/AppMessageSubscriber.h"

#include <memory>

namespace quarnet
{
class ThermoDoc;
class CameraLinkStatusDialog;
class CameraInfoWindow;
class ImageMetadataWindow;
class CDialogGPS;
class OpticsDialog;
class EmisMapView;
class CDialogMultiExport;
class SuperFrameDialog;
class ImageSequenceDialog;

class ToolsPanel : public CRolloutContainer, public AppMessageSubscriber
{
public:
    // Page ids.
    enum : int
    {
        pageImageInfo = 0,
        pageSuperFrames = 1,
        pageMetadata = 2,
        pageOptics = 3,
        pageEmisMaps = 4,
        pageSequencePlayer = 5,
        pagePictureExport = 6,
        pageGPS = 7,
        pageCameraStatus = 8,
    };
    // The style a page is added with.
    static DWORD PageStyle(int id);

    ToolsPanel();
    ~ToolsPanel() override;

    void OnAppMessage(const AppMessage& message) override;
    void UpdateForDocument(ThermoDoc* doc, BOOL on);
    void UpdateForPicture(ThermoDoc* doc);

    SuperFrameDialog* GetSuperFrameDialog() const { return m_superFrames.get(); }
    OpticsDialog* GetOpticsDialog() const { return m_optics.get(); }
    CameraLinkStatusDialog* GetCameraLinkStatusDialog() const { return m_cameraStatus.get(); }
    CameraInfoWindow* GetImageInfoWindow() const { return m_imageInfo.get(); }
    CDialogMultiExport* GetPictureExportPage() const { return m_pictureExport.get(); }

protected:
    void OnPanePopup(int id, BOOL expand) override;
    afx_msg int OnCreate(LPCREATESTRUCT create);
    DECLARE_MESSAGE_MAP()

private:
    int CurrentMode() const;

    // Constructed in this order, destroyed in the reverse one.
    std::unique_ptr<CameraLinkStatusDialog> m_cameraStatus;
    std::unique_ptr<ImageSequenceDialog> m_sequencePlayer;
    std::unique_ptr<CameraInfoWindow> m_imageInfo;
    std::unique_ptr<ImageMetadataWindow> m_metadata;
    std::unique_ptr<CDialogGPS> m_gps;
    std::unique_ptr<OpticsDialog> m_optics;
    std::unique_ptr<EmisMapView> m_emisMaps;
    std::unique_ptr<CDialogMultiExport> m_pictureExport;
    std::unique_ptr<SuperFrameDialog> m_superFrames;
};

// Pops up a page of the main window's tools panel (0: camera and image information), bringing it
// into view; nothing without a main window.
void PopupToolsPanelPage(int page);
// The image information page of the main window's tools panel; null without one.
CameraInfoWindow* FindImageInfoWindow();
} // namespace quarnet
