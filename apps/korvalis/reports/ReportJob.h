#pragma once
// One run of a multi-page report of the open image set: the word processor is checked, the user
// chooses a template, the report is started with the program's data provider and one report frame
// is added per group of consecutive images (as many as a frame of the template holds) behind a
// progress dialog; then the report is finished and handed over for editing, or aborted.

#include "basalt/RefCount.h"
#include "korvalis/reports/KorvalisReportFrameData.h"

#include <functional>
#include <vector>

class _com_error;

namespace quarnet
{
class CReportMaker;
class CReportTemplate;
class ThermoDoc;

struct ReportJob
{
    CRefcountPtr<CReportMaker> maker;
    // Set only while GenerateReport runs.
    ThermoDoc* document = nullptr;
    int imagesPerFrame = 1;
    // What the previous frame was asked: the forecast of the next one.
    ReportFrameSnapshot snapshot;
    // Where the next frame starts after the last frame added: images that cannot be read leave the
    // set while their frame is made, and those after them move up.
    int nextImage = 0;
    // The file names of the images that left the set during the run because they cannot be read.
    std::vector<CString> unreadableImages;
};

void CreateReportMaker(ReportJob& job);
// The whole run: 1 when a report was finished and handed over for editing.
int RunReportMaker(ReportJob& job);
int GenerateReport(ReportJob& job, CReportTemplate* reportTemplate);
int BeginReport(ReportJob& job, CReportTemplate* reportTemplate);
// Adds the frame whose first image is first; a failing frame is tried once more after 1000 ms.
int AddReportFrame(ReportJob& job, int first);
// 1 when the report was finished and handed over; a failure is shown and the report aborted.
int FinishReport(ReportJob& job);
void CancelReport(ReportJob& job);
// The error's system text, and its description after a blank line when it has one.
void ShowComErrorMessage(const _com_error& error);

// The menu command and the direct-print timer: a job made, run and destroyed.
int RunMultiPageReport();

// Shows the report templates dialog modally: 1 when it ended with its start button, with the
// template selected in chosen (none when nothing was selected).
using ReportTemplateChooser = std::function<int(CRefcountPtr<CReportTemplate>& chosen)>;
// Puts another chooser in place of the report templates dialog (an empty one: the dialog again).
void SetReportTemplateChooser(ReportTemplateChooser chooser);
} // namespace quarnet
