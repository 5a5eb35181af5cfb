#include "olvex/ReportFrameEditor.h"

#include "kalo/core/KaloImage.h"
#include "olvex/MainFrame.h"

namespace quarnet
{
int GetOlvexReportImageFormat()
{
    return e_ReportImagePrint;
}

HWND ReportFrameEditor::GetWindow()
{
    return nullptr;
}

void ReportFrameEditor::Start(const CReportFrameEditorStartupInfo&)
{
}

void ReportFrameEditor::RunStart(const CReportFrameEditorStartupInfo&)
{
}

bool ReportFrameEditor::Stop(bool, CReportFrameEditorResultInfo&, CRefcountPtr<IReportFrameData>&)
{
    return true;
}

BOOL ReportFrameEditor::GetFrameData(const CString&, CRefcountPtr<IReportFrameData>& frameData)
{
    frameData = nullptr;
    return FALSE;
}

CRefcountPtr<COlvexReportTaskNormalFrame> COlvexReportTaskNormalFrame::Create(const COvShellItemRef&)
{
    return {};
}

std::vector<CString> COlvexReportTaskNormalFrame::GetFramePaths()
{
    return {};
}

int COlvexReportTaskNormalFrame::GetFrameData(CRefcountPtr<IReportFrameData>&)
{
    return 0;
}

CString COlvexReportTaskNormalFrame::GetFrameName()
{
    return CString();
}

std::shared_ptr<CKaloImage> COlvexReportTaskNormalFrame::GetPreviewImage()
{
    return {};
}

CRefcountPtr<COlvexReportTaskPackFrame> COlvexReportTaskPackFrame::Create(const std::vector<COvShellItemRef>&)
{
    return {};
}

std::vector<CString> COlvexReportTaskPackFrame::GetFramePaths()
{
    return {};
}

int COlvexReportTaskPackFrame::GetFrameData(CRefcountPtr<IReportFrameData>&)
{
    return 0;
}

CString COlvexReportTaskPackFrame::GetFrameName()
{
    return CString();
}

std::shared_ptr<CKaloImage> COlvexReportTaskPackFrame::GetPreviewImage()
{
    return {};
}

int CreateReportTask(CReportTemplate*, const std::vector<COvShellItemRef>&, IReportFactory*)
{
    return 0;
}
} // namespace quarnet
