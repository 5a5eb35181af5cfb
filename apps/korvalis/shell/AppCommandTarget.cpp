#include "korvalis/shell/AppCommandTarget.h"

#include "korvalis/shell/KorvalisApp.h"
#include "korvalis/shell/MainFrame.h"

namespace quarnet
{

AppCommandTarget::AppCommandTarget(KorvalisApp* app, CMainFrame* frame) : m_app(app), m_frame(frame) {}

AppCommandTarget::~AppCommandTarget() = default;

ThermoDoc* AppCommandTarget::GetDocument() const
{
    return m_app ? m_app->GetThermoDoc() : nullptr;
}

bool AppCommandTarget::HasDocument() const
{
    return GetDocument() != nullptr;
}

bool AppCommandTarget::IsAnalysisMode() const
{
    return m_app && m_app->GetApplicationMode().GetMode() == CApplicationMode::Analysis;
}

bool AppCommandTarget::IsAutomationRunning() const
{
    return false;
}

bool AppCommandTarget::CanOpenImages() const
{
    return IsAnalysisMode() && !IsAutomationRunning();
}

void AppCommandTarget::SetFolderOpener(FolderOpener) {}

int AppCommandTarget::OpenFolderWithDesktop(const CString&)
{
    return 0;
}

void AppCommandTarget::LaunchCalibrationProgram() {}
void AppCommandTarget::LaunchDaqTestPanel() {}
void AppCommandTarget::OnFileOpen() {}
void AppCommandTarget::OnUpdateFileOpen(CCmdUI*) {}
void AppCommandTarget::OnFileSearch() {}
void AppCommandTarget::OnUpdateCanOpen(CCmdUI*) {}
void AppCommandTarget::OnLanguage() {}
void AppCommandTarget::OnUpdateLanguage(CCmdUI*) {}
void AppCommandTarget::OnUpdateNoAutomation(CCmdUI*) {}
void AppCommandTarget::OnUpdateDocument(CCmdUI*) {}
void AppCommandTarget::OnUpdateAnalysis(CCmdUI*) {}
void AppCommandTarget::OnUpdateDocumentAnalysis(CCmdUI*) {}
void AppCommandTarget::OnUpdateAlways(CCmdUI*) {}
void AppCommandTarget::OnLogFiles() {}
void AppCommandTarget::OnCalibrateCamera() {}
void AppCommandTarget::OnDaqTestPanel() {}
void AppCommandTarget::OnSettings() {}
void AppCommandTarget::OnSubtraction() {}
void AppCommandTarget::OnComposition() {}
void AppCommandTarget::OnShowAll() {}
void AppCommandTarget::OnIconizeAll() {}
void AppCommandTarget::OnCloseAll() {}

BEGIN_MESSAGE_MAP(AppCommandTarget, CCmdTarget)
END_MESSAGE_MAP()

} // namespace quarnet
