#pragma once
// The application-wide commands of the analysis program: the commands of the main menu and tool
// bars that belong to no document, view or child window. The main frame offers every command to
// this target last. Most commands open a dialog of another part or hand the command to the
// object that owns the work; the target decides when each is enabled.

#include "afx/CmdTarget.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class CMainFrame;
class DialogTemperatureScale;
class KorvalisApp;
class ThermoDoc;

class AppCommandTarget : public CCmdTarget
{
public:
    // The commands answered here.
    enum : UINT
    {
        cmdFileOpen = 57601,
        cmdFileSearch = 33421,
        cmdExplore = 32905,
        cmdLanguage = 32991,
        cmdReapplyLanguage = 33645,
        cmdExport = 32910,
        cmdPictureExport = 33236,
        cmdAutomationPanel = 33644,
        cmdMessagesWindow = 33545,
        cmdLogFiles = 33571,
        cmdAdaptiveEmissivity = 33454,
        cmdCameraOptics = 33012,
        cmdPalette = 33563,
        cmdIsotherms = 320,
        cmdCameraConnect = 33246,
        cmdCameraDisconnect = 33576,
        cmdHoldResume = 33581,
        cmdStartStop = 33580,
        cmdCameraControls = 33579,
        cmdCameraChange = 33636,
        cmdCameraStatistics = 33637,
        cmdRecordImages = 33542,
        cmdLiveTrend = 33589,
        cmdAcquisitionProject = 33569,
        cmdSaveProject = 33549,
        cmdAutostart = 33554,
        cmdDaqConfiguration = 33577,
        cmdPtzConfiguration = 33640,
        cmdAutomationMode = 33570,
        cmdImageComposition = 33582,
        cmdProjectLoading = 33638,
        cmdCalibrateCamera = 33566,
        cmdDaqTestPanel = 33578,
        cmdSubtraction = 180,
        cmdComposition = 33111,
        cmdMultiPageReport = 32992,
        cmdReportPage = 210,
        cmdSettings = 33231,
        cmdSuperFrame = 33534,
        cmdShowAll = 340,
        cmdIconizeAll = 343,
        cmdCloseAll = 344,
        cmdLock = 33556,
        cmdChangePassword = 33558,
        cmdAbout = 57664,
        cmdNextPane = 57680,
        cmdPreviousPane = 57681,
    };

    // Neither is owned; the target lives as long as the frame offers it commands.
    AppCommandTarget(KorvalisApp* app, CMainFrame* frame);
    ~AppCommandTarget() override;

    // Shared update rules.
    bool HasDocument() const;
    bool IsAnalysisMode() const;
    // An automation session runs.
    bool IsAutomationRunning() const;
    // Analysis mode without a running automation.
    bool CanOpenImages() const;

protected:
    virtual ThermoDoc* GetDocument() const;

    // Starting the calibration program and the data-acquisition test panel; each throws
    // _com_error when the program cannot start.
    virtual void LaunchCalibrationProgram();
    virtual void LaunchDaqTestPanel();
    // Whether a lock password is set (the Lock command is offered only then).
    virtual bool IsLockPasswordSet() const;
    // The files a search chose become preloaded images ("Buffering" progress on the main window),
    // opened together as the image set.
    void OpenSearchedFiles(const std::vector<CString>& paths);
    // The program-wide word-processor-usable flag (WordConnection).
    virtual bool IsWordUsable() const;

    afx_msg void OnFileOpen();
    afx_msg void OnAcquisitionProject();
    afx_msg void OnAutostart();
    afx_msg void OnPictureExport();
    afx_msg void OnMultiPageReport();
    afx_msg void OnLock();
    afx_msg void OnChangePassword();
    afx_msg void OnUpdateFileOpen(CCmdUI* pCmdUI);
    afx_msg void OnFileSearch();
    afx_msg void OnExplore();
    afx_msg void OnUpdateCanOpen(CCmdUI* pCmdUI);
    afx_msg void OnLanguage();
    afx_msg void OnReapplyLanguage();
    afx_msg void OnUpdateLanguage(CCmdUI* pCmdUI);
    afx_msg void OnUpdateReapplyLanguage(CCmdUI* pCmdUI);
    afx_msg void OnUpdateExport(CCmdUI* pCmdUI);
    afx_msg void OnExport();
    afx_msg void OnUpdatePictureExport(CCmdUI* pCmdUI);
    afx_msg void OnAutomationPanel();
    afx_msg void OnUpdateAutomationPanel(CCmdUI* pCmdUI);
    afx_msg void OnMessagesWindow();
    afx_msg void OnUpdateMessagesWindow(CCmdUI* pCmdUI);
    afx_msg void OnLogFiles();
    afx_msg void OnReportPage();
    afx_msg void OnAdaptiveEmissivity();
    afx_msg void OnUpdateCameraConnect(CCmdUI* pCmdUI);
    afx_msg void OnCameraDisconnect();
    afx_msg void OnUpdateCameraDisconnect(CCmdUI* pCmdUI);
    afx_msg void OnCameraStatistics();
    afx_msg void OnRecordImages();
    afx_msg void OnCameraConnect();
    // Camera commands handled by the tools panel's camera status page.
    afx_msg BOOL OnCameraStatusCommand(UINT id);
    afx_msg void OnUpdateCameraStatusCommand(CCmdUI* pCmdUI);
    afx_msg void OnUpdateSupply(CCmdUI* pCmdUI);
    afx_msg void OnSaveProject();
    afx_msg void OnUpdateSaveProject(CCmdUI* pCmdUI);
    afx_msg void OnAutomationMode();
    afx_msg void OnUpdateAutomationMode(CCmdUI* pCmdUI);
    afx_msg void OnProjectLoading();
    afx_msg void OnUpdateProjectLoading(CCmdUI* pCmdUI);
    afx_msg void OnDaqConfiguration();
    afx_msg void OnUpdateDaqConfiguration(CCmdUI* pCmdUI);
    afx_msg void OnPtzConfiguration();
    afx_msg void OnUpdatePtzConfiguration(CCmdUI* pCmdUI);
    afx_msg void OnCalibrateCamera();
    afx_msg void OnDaqTestPanel();
    afx_msg void OnSettings();
    // The Scale pane's palette and isotherm dialogs, over the document's palette scale.
    afx_msg void OnPalette();
    afx_msg void OnIsotherms();
    afx_msg void OnSubtraction();
    afx_msg void OnComposition();
    afx_msg void OnSuperFrame();
    afx_msg void OnShowAll();
    afx_msg void OnIconizeAll();
    afx_msg void OnCloseAll();
    afx_msg void OnUpdateLock(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNoAutomation(CCmdUI* pCmdUI);
    afx_msg void OnUpdateDocument(CCmdUI* pCmdUI);
    afx_msg void OnUpdateAnalysis(CCmdUI* pCmdUI);
    afx_msg void OnUpdateDocumentAnalysis(CCmdUI* pCmdUI);
    afx_msg void OnUpdateAlways(CCmdUI* pCmdUI);
    afx_msg void OnUpdateNever(CCmdUI* pCmdUI);
    afx_msg void OnLiveTrend();
    afx_msg void OnUpdateLiveTrend(CCmdUI* pCmdUI);
    // Enabled exactly while a recomposer composes live frames and may be set up.
    afx_msg void OnImageComposition();
    afx_msg void OnUpdateImageComposition(CCmdUI* pCmdUI);
    afx_msg void OnCameraOptics();
    afx_msg void OnAbout();
    afx_msg void OnNextPane();
    afx_msg void OnPreviousPane();
    afx_msg void OnUpdatePaneCycle(CCmdUI* pCmdUI);
    DECLARE_MESSAGE_MAP()

private:
    void TogglePane(int id);
    // The main frame's Scale pane; null without one.
    DialogTemperatureScale* GetScalePane() const;
    // Runs a launcher; a COM failure shows firstLine followed by the error's text.
    void Launch(void (AppCommandTarget::*launcher)(), const char* firstLine);

    KorvalisApp* m_app;
    CMainFrame* m_frame;
};

} // namespace quarnet
