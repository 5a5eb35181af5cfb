#include "korvalis/reports/ReportJob.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "com/BstrT.h"
#include "com/ComError.h"
#include "kalo/core/PreloadImage.h"
#include "korvalis/document/ConnexionLoaders.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ImageWorkflow.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/reports/DialogReportProgress.h"
#include "korvalis/reports/DialogReportTemplates.h"
#include "korvalis/reports/ExportAllImages.h"
#include "korvalis/reports/KorvalisReportDataProvider.h"
#include "korvalis/shell/KorvalisApp.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportTemplate.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// The report templates dialog of the program.
int ChooseReportTemplateInDialog(CRefcountPtr<CReportTemplate>& chosen)
{
    CDialogReportTemplates dialog(AfxGetMainWnd());
    if (dialog.DoModal() != IDOK)
        return 0;
    chosen = dialog.GetSelectedTemplate();
    return 1;
}

ReportTemplateChooser& ReportJobChooser()
{
    static ReportTemplateChooser chooser = ChooseReportTemplateInDialog;
    return chooser;
}

ThermoDoc* ReportJobDocument()
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    return app ? app->GetThermoDoc() : nullptr;
}

// Where the frame's images that are still in the set end: the next frame starts there.
int NextReportImage(ThermoDoc* document, int first, const ReportFrameImages& images)
{
    ImageSequence* set = document->GetImageSequence();
    int next = first;
    for (int i = first; i < set->GetFrameCount() && i < first + static_cast<int>(images.size()); ++i)
        if (std::find(images.begin(), images.end(), set->GetFrame(i)) != images.end())
            next = i + 1;
    return next;
}
} // namespace

void SetReportTemplateChooser(ReportTemplateChooser chooser)
{
    ReportJobChooser() = chooser ? std::move(chooser) : ReportTemplateChooser(ChooseReportTemplateInDialog);
}

void CreateReportMaker(ReportJob& job)
{
    job.maker = new CReportMaker;
    job.document = nullptr;
    job.snapshot.Clear();
}

int RunMultiPageReport()
{
    ReportJob job;
    CreateReportMaker(job);
    return RunReportMaker(job);
}

int RunReportMaker(ReportJob& job)
{
    if (!Word::CheckWordVersion())
    {
        AfxMessageBox(Word::GetWordVersionErrorString(), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    CRefcountPtr<CReportTemplate> chosen;
    const ReportTemplateChooser& chooser = ReportJobChooser();
    if (!chooser || !chooser(chosen))
        return 0;
    if (!chosen)
        return 0;
    return GenerateReport(job, chosen);
}

int GenerateReport(ReportJob& job, CReportTemplate* reportTemplate)
{
    job.document = ReportJobDocument();
    if (!job.document)
        return 0;
    // A template always holds at least one image per frame; anything less would never let the
    // progress move on.
    job.imagesPerFrame = std::max(1, GetIRImagesCountPerReportFrame(reportTemplate));
    if (!BeginReport(job, reportTemplate))
    {
        job.document = nullptr;
        return 0;
    }
    ImageWorkflow* workflow = job.document->GetWorkflow();
    const bool wasModified = !workflow || workflow->IsModified(job.document);
    // Images that cannot be read leave the set while their frames are made.
    DroppedFrameImages unreadable(job.document->GetImageSequence());
    job.document->SelectFrame(0);
    PumpReportMessages(50);
    job.snapshot.Clear();
    bool ok = AddReportFrame(job, 0) != 0;
    if (ok && job.document->GetImageSequence()->GetFrameCount() > 1)
    {
        CDialogReportProgress progress(job, job.nextImage, AfxGetMainWnd());
        ok = progress.DoModal() == IDOK;
    }
    // Showing each image in turn to read its pictures and values moves the analysis through its
    // frames, and a frame left marked as changed keeps its collection to be saved. A report
    // changes nothing of the analysis: an analysis without changes before has none after it
    // (unless images that cannot be read left the set).
    if (!wasModified && unreadable.names.empty())
    {
        job.document->GetImageSequence()->ClearFrameData(kConnexionMementoKind);
        job.document->SetModifiedFlag(FALSE);
    }
    job.document = nullptr;
    unreadable.EnableReceiving(0);
    job.unreadableImages = unreadable.names;
    // A report that could not be finished is no report made.
    if (ok)
        ok = FinishReport(job) != 0;
    else
        CancelReport(job);
    if (ok && !job.unreadableImages.empty())
    {
        // The report holds every other image; these are named in it but have no pictures or values.
        CString names;
        for (const CString& name : job.unreadableImages)
            names += "\n" + name;
        AfxMessageBox("These images could not be read; the report names them without their pictures and values:" +
                          names,
                      MB_OK | MB_ICONEXCLAMATION);
    }
    return ok ? 1 : 0;
}

int BeginReport(ReportJob& job, CReportTemplate* reportTemplate)
{
    CWaitCursor wait;
    try
    {
        CRefcountPtr<IReportDataProvider> provider;
        CreateReportDataProvider(provider);
        job.maker->StartReport(reportTemplate, provider);
        return 1;
    }
    catch (const _com_error& error)
    {
        ShowComErrorMessage(error);
        return 0;
    }
}

int AddReportFrame(ReportJob& job, int first)
{
    CWaitCursor wait;
    CRefcountPtr<KorvalisReportFrameDataOptimized> data =
        new KorvalisReportFrameDataOptimized(job.document, first, job.imagesPerFrame, job.snapshot);
    std::vector<CString> keys;
    for (const CRefcountPtr<CPreloadImage>& image : data->GetImages())
        keys.push_back(ReportImageKeyParts::FromImage(image).Join());
    try
    {
        try
        {
            job.maker->AddFrame(keys, data, 1);
        }
        catch (const _com_error&)
        {
            // The word processor may be busy for a moment: one more try after a second.
            ::Sleep(1000);
            job.maker->AddFrame(keys, data, 1);
        }
    }
    catch (const _com_error& error)
    {
        ShowComErrorMessage(error);
        return 0;
    }
    job.snapshot = data->GetOutputSnapshot();
    job.nextImage = NextReportImage(job.document, first, data->GetImages());
    return 1;
}

int FinishReport(ReportJob& job)
{
    CWaitCursor wait;
    try
    {
        job.maker->FinishReportAndEdit();
        return 1;
    }
    catch (const _com_error& error)
    {
        ShowComErrorMessage(error);
        CancelReport(job);
        return 0;
    }
}

void CancelReport(ReportJob& job)
{
    CWaitCursor wait;
    try
    {
        job.maker->AbortReport();
    }
    catch (const _com_error& error)
    {
        ShowComErrorMessage(error);
    }
}

void ShowComErrorMessage(const _com_error& error)
{
    CString text = error.ErrorMessage();
    const _bstr_t description = error.Description();
    const CString described = static_cast<const char*>(description);
    if (!described.IsEmpty())
        text += "\n\n" + described;
    AfxMessageBox(text, MB_OK);
}
} // namespace quarnet
