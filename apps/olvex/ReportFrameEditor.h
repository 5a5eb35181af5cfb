#pragma once
// The organiser's side of reports: editing a report frame in the main window (the report bar is
// shown, the frame's image opened in the analyser; apply or cancel hand back the focused image),
// the frame data of a frame path, and the report over images of the main frame's report commands,
// whose frames hold one measurement each or packs of single images.

#include "basalt/RefCount.h"
#include "ovlogic_desk/MeasurementReportFrameData.h"
#include "ovlogic_desk/OvShell.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/StaticReportFrameEditor.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CMainFrame;
class CKaloImage;

// The report image format the organiser settings hold.
int GetOlvexReportImageFormat();

class ReportFrameEditor : public CStaticReportFrameEditor
{
public:
    explicit ReportFrameEditor(CMainFrame* frame) : m_frame(frame) {}

    HWND GetWindow() override;
    // The work runs from the main thread's run-later queue, so that the caller returns first.
    void Start(const CReportFrameEditorStartupInfo& startup) override;
    bool Stop(bool apply, CReportFrameEditorResultInfo& result, CRefcountPtr<IReportFrameData>& frameData) override;

    // The frame data of a frame path: the image's, in the settings' report image format; false when
    // the path does not decode, bind or lead to an image in a folder.
    BOOL GetFrameData(const CString& framePath, CRefcountPtr<IReportFrameData>& frameData);

    // The posted work of Start.
    void RunStart(const CReportFrameEditorStartupInfo& startup);

    CMainFrame* GetFrame() const { return m_frame; }

private:
    CMainFrame* m_frame;
};

// The frame of one measurement (an image, or a stack with all its images).
class COlvexReportTaskNormalFrame : public IReportTaskFrame, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Null when the item yields no measurement.
    static CRefcountPtr<COlvexReportTaskNormalFrame> Create(const COvShellItemRef& item);

    std::vector<CString> GetImageKeys() override { return GetFramePaths(); }
    std::vector<CString> GetFramePaths();
    int GetFrameData(CRefcountPtr<IReportFrameData>& out) override;
    CString GetFrameName() override;
    std::unique_ptr<CKaloImage> GetPreviewImage();

private:
    COvShellItemRef m_item;
    COvFolderItemRef m_listOwner;
    MeasurementList* m_list = nullptr;
    ReportFrameMeasurement m_measurement;
};

// The frame of several single images, in order.
class COlvexReportTaskPackFrame : public IReportTaskFrame, public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // Keeps the items that are single images; null when none is left.
    static CRefcountPtr<COlvexReportTaskPackFrame> Create(const std::vector<COvShellItemRef>& items);

    std::vector<CString> GetImageKeys() override { return GetFramePaths(); }
    std::vector<CString> GetFramePaths();
    int GetFrameData(CRefcountPtr<IReportFrameData>& out) override;
    CString GetFrameName() override;
    std::unique_ptr<CKaloImage> GetPreviewImage();

    const std::vector<COvShellItemRef>& GetItems() const { return m_items; }

private:
    std::vector<COvShellItemRef> m_items;
};

// The main frame's frame editor (one per frame); null without a frame.
ReportFrameEditor* GetMainReportFrameEditor(CMainFrame* frame);

// The report task of the items: one frame per item that yields a measurement, or packs of
// imagesPerFrame single images when that is 2 or more and no item is a stack. Null when no item
// yields a measurement.
CRefcountPtr<CStaticReportTask> BuildReportTask(CReportTemplate* reportTemplate,
                                                const std::vector<COvShellItemRef>& items, int imagesPerFrame);

// Builds the report task of the items (normal frames, or packs as many images as the template's
// frames hold) and runs the report generator; its answer, 0 when no item yields a measurement.
// factory: the report add-in's factory to use (null: the running word processor's).
int CreateReportTask(CReportTemplate* reportTemplate, const std::vector<COvShellItemRef>& items,
                     IReportFactory* factory = nullptr);
} // namespace quarnet
