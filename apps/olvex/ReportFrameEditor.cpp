/*
 * Links the main window to the report generator in two ways. To edit a frame, Start queues
 * RunStart, which shows the report bar and opens the frame's image, and Stop later saves, takes
 * the focused image as the result and hides the bar. To make a report, CreateReportTask lets
 * BuildReportTask sort the items into normal or pack frames and passes the task to the generator.
 * Frame paths tie the two together: GetItemFramePath makes them from items, and DecodeFramePath
 * with the shell's BindToObject leads back to an item.
 */
#include "olvex/ReportFrameEditor.h"

#include "afx/Ole.h"
#include "afx/WinApp.h"
#include "kalo/core/KaloImage.h"
#include "olvex/MainFrame.h"
#include "olvex/OlvexReportDataProvider.h"
#include "ovlogic/ImageReadOnce.h"
#include "ovlogic_desk/OvItemGroup.h"

#include <algorithm>

namespace quarnet
{
namespace
{
// Section and entry under which the image format is stored; renaming either one loses the user's
// saved choice.
constexpr char kReportSettingsSection[] = "Settings";
constexpr char kReportImageFormatEntry[] = "ReportImageFormat";

// The descendant of the item (at any depth) whose measurement is the one asked for.
COvShellItemRef FindItemOfMeasurement(const COvShellItemRef& item, const CMeasurement* measurement, int depth)
{
    // Stacks are shallow; a deeper walk would only follow links that loop.
    if (!item || depth > 16)
        return nullptr;
    // Searches depth first and returns the first match. Items are matched by path and not by
    // object, so the measurement may be a different instance from the one the shell item holds.
    for (const CShellItemPtr& child : item->GetChildren())
    {
        auto ov = std::dynamic_pointer_cast<COvShellItem>(child);
        if (!ov)
            continue;
        // A folder is only searched, never returned itself, even if its path is the one looked
        // for.
        if (ov->IsFolder())
        {
            if (COvShellItemRef found = FindItemOfMeasurement(ov, measurement, depth + 1))
                return found;
        }
        else if (ov->GetPath() == measurement->GetPath())
            return ov;
    }
    return nullptr;
}

// An item of the organiser with one image as its measurement.
bool IsSingleImageItem(const COvShellItemRef& item)
{
    return item && !item->IsFolder() && item->GetMeasurement() != nullptr;
}

// Only the thermo is put into the new image. Null when there is no image or it has no thermo, so
// callers must test the result.
std::unique_ptr<CKaloImage> MakeReportPreviewImage(CMeasurement* image)
{
    if (!image || !image->GetThermo())
        return nullptr;
    auto preview = std::make_unique<CKaloImage>();
    preview->SetThermo(image->GetThermo());
    return preview;
}
} // namespace

int GetOlvexReportImageFormat()
{
    CWinApp* app = AfxGetApp();
    const int stored =
        app ? static_cast<int>(app->GetProfileInt(kReportSettingsSection, kReportImageFormatEntry, e_ReportImagePrint))
            : e_ReportImagePrint;
    // A stored value that is neither of the two formats falls back to print, as does a missing
    // application object above.
    return stored == e_ReportImageScreen ? e_ReportImageScreen : e_ReportImagePrint;
}

// Keeps a single editor and replaces it when asked for another frame. The replacement destroys the
// earlier editor, so callers should fetch it anew and not hold the pointer. A null frame returns
// null and leaves the existing editor in place.
ReportFrameEditor* GetMainReportFrameEditor(CMainFrame* frame)
{
    static std::unique_ptr<ReportFrameEditor> editor;
    if (!frame)
        return nullptr;
    if (!editor || editor->GetFrame() != frame)
        editor = std::make_unique<ReportFrameEditor>(frame);
    return editor.get();
}

HWND ReportFrameEditor::GetWindow()
{
    return m_frame ? m_frame->GetSafeHwnd() : nullptr;
}

void ReportFrameEditor::Start(const CReportFrameEditorStartupInfo& startup)
{
    // The work finds the frame's editor again when it runs: a frame gone meanwhile takes it along.
    CMainFrame* frame = m_frame;
    // The lambda copies the startup data and the frame pointer but not this, since the editor may
    // have been replaced by the time it runs. The copied pointer is only compared, never
    // dereferenced.
    CMainFrame::RunLater(
        [frame, startup]()
        {
            ReportFrameEditor* editor = GetMainReportFrameEditor(GetOlvexMainFrame());
            if (editor && editor->GetFrame() == frame)
                editor->RunStart(startup);
        });
}

void ReportFrameEditor::RunStart(const CReportFrameEditorStartupInfo& startup)
{
    if (!m_frame || !m_frame->GetSafeHwnd())
        return;
    // The bar appears before the image is looked up, so it is shown even when the key is empty or
    // leads nowhere.
    m_frame->ShowReportBar(TRUE);
    COvShellItemRef item;
    CPidl pidl;
    // Each step that fails leaves the item null, which leads to the start folder if there is no
    // view yet; an existing view stays as it is.
    if (!startup.GetImageKey().IsEmpty() && DecodeFramePath(startup.GetImageKey(), pidl) && m_frame->GetShell())
        item = m_frame->GetShell()->BindToObject(pidl, TRUE);
    if (item)
        m_frame->PostOpenItem(item, kAnalysisViewTag);
    else if (!m_frame->GetCurrentView())
    {
        m_frame->SetUserCtrl(TRUE);
        AfxOleSetUserCtrl(TRUE);
        m_frame->OpenStartFolder();
    }
    // Started by COM the program runs hidden: the user must now see where to edit.
    if (!m_frame->IsWindowVisible())
    {
        // The stored show command is spent on this first showing and then reset, so a later reader
        // gets SW_SHOW.
        m_frame->ShowWindow(m_frame->GetStartShowCmd());
        m_frame->SetStartShowCmd(SW_SHOW);
        // Under user control MFC does not close the program when the last automation client lets
        // go of it, which would take the window away from the user.
        m_frame->SetUserCtrl(TRUE);
        AfxOleSetUserCtrl(TRUE);
    }
}

// Returns false only when the view refuses to save; the report bar then stays and editing goes on.
// Only apply fills the result: on cancel it keeps what the caller passed in, and the frame data is
// null.
bool ReportFrameEditor::Stop(bool apply, CReportFrameEditorResultInfo& result,
                             CRefcountPtr<IReportFrameData>& frameData)
{
    frameData = nullptr;
    if (!m_frame)
        return true;
    IOvView* view = m_frame->GetCurrentView();
    // Saving comes before the focused item is read and before the bar is hidden, so a refusal
    // changes neither.
    if (view && !view->SaveChanges({}, apply ? 1 : 0))
        return false;
    if (apply)
    {
        CString frameId;
        std::vector<COvShellItemRef> focused;
        // Only the first focused item counts. A stack is a folder and fails the test, which leaves
        // the frame id empty.
        if (view && view->GetItems(kItemsFocused, focused) && !focused.empty() && IsSingleImageItem(focused.front()))
            frameId = GetItemFramePath(*focused.front());
        result = CReportFrameEditorResultInfo(frameId, CString());
        // The answer is not passed on: if the path gives no data, frameData stays null and Stop
        // still returns true.
        if (!frameId.IsEmpty())
            GetFrameData(frameId, frameData);
    }
    if (m_frame->IsReportBarShown())
        m_frame->ShowReportBar(FALSE);
    return true;
}

BOOL ReportFrameEditor::GetFrameData(const CString& framePath, CRefcountPtr<IReportFrameData>& frameData)
{
    frameData = nullptr;
    CPidl pidl;
    if (!m_frame || !m_frame->GetShell() || !DecodeFramePath(framePath, pidl))
        return FALSE;
    COvShellItemRef item = m_frame->GetShell()->BindToObject(pidl, TRUE);
    if (!item || !item->GetParent())
        return FALSE;
    const ReportFrameMeasurement measurement = GetReportFrameMeasurement(item);
    COvFolderItemRef owner;
    // The list itself is not needed here; the call checks that there is one and fills in the owner
    // for the frame data.
    if (!measurement.IsValid() || !GetMeasurementList(item, owner))
        return FALSE;
    frameData = new MeasurementReportNormalFrameData(owner, measurement, GetOlvexReportImageFormat());
    return TRUE;
}

CRefcountPtr<COlvexReportTaskNormalFrame> COlvexReportTaskNormalFrame::Create(const COvShellItemRef& item)
{
    const ReportFrameMeasurement measurement = GetReportFrameMeasurement(item);
    COvFolderItemRef owner;
    MeasurementList* list = GetMeasurementList(item, owner);
    if (!measurement.IsValid() || !list)
        return {};
    // The other methods use m_item without testing it, so frames have to come from Create. m_list
    // is a bare pointer, and the shared reference to its owner is stored beside it for the life of
    // the frame.
    CRefcountPtr<COlvexReportTaskNormalFrame> frame(new COlvexReportTaskNormalFrame);
    frame->m_item = item;
    frame->m_listOwner = owner;
    frame->m_list = list;
    frame->m_measurement = measurement;
    return frame;
}

std::vector<CString> COlvexReportTaskNormalFrame::GetFramePaths()
{
    std::vector<CString> paths;
    if (!m_measurement.IsStack())
    {
        paths.push_back(GetItemFramePath(*m_item));
        return paths;
    }
    // Paths follow the sorted order of the stack, not that of the shell's children. A member with
    // no matching item below the stack is left out, so there can be fewer paths than members.
    for (const CMeasurementPtr& member : m_measurement.stack->GetMeasurementList().GetSortedList())
        if (COvShellItemRef found = FindItemOfMeasurement(m_item, member.get(), 0))
            paths.push_back(GetItemFramePath(*found));
    return paths;
}

int COlvexReportTaskNormalFrame::GetFrameData(CRefcountPtr<IReportFrameData>& out)
{
    // The format is read at this point, so a setting changed after Create still takes effect.
    out = new MeasurementReportNormalFrameData(m_listOwner, m_measurement, GetOlvexReportImageFormat());
    return 1;
}

CString COlvexReportTaskNormalFrame::GetFrameName()
{
    return m_item->GetDisplayName();
}

std::unique_ptr<CKaloImage> COlvexReportTaskNormalFrame::GetPreviewImage()
{
    CMeasurementPtr image, editable;
    if (!GetMeasurementForReportFrame(m_list, m_measurement, 0, image, editable))
        return nullptr;
    return MakeReportPreviewImage(image.get());
}

CRefcountPtr<COlvexReportTaskPackFrame> COlvexReportTaskPackFrame::Create(const std::vector<COvShellItemRef>& items)
{
    std::vector<COvShellItemRef> kept;
    for (const COvShellItemRef& item : items)
        if (IsSingleImageItem(item))
            kept.push_back(item);
    // A pack is never empty: GetFrameName and GetPreviewImage call front() on the items without a
    // test.
    if (kept.empty())
        return {};
    CRefcountPtr<COlvexReportTaskPackFrame> frame(new COlvexReportTaskPackFrame);
    frame->m_items = std::move(kept);
    return frame;
}

std::vector<CString> COlvexReportTaskPackFrame::GetFramePaths()
{
    std::vector<CString> paths;
    for (const COvShellItemRef& item : m_items)
        paths.push_back(GetItemFramePath(*item));
    return paths;
}

int COlvexReportTaskPackFrame::GetFrameData(CRefcountPtr<IReportFrameData>& out)
{
    out = new MeasurementReportPackFrameData(m_items, GetOlvexReportImageFormat());
    return 1;
}

CString COlvexReportTaskPackFrame::GetFrameName()
{
    // The first image names the whole pack.
    return m_items.front()->GetDisplayName();
}

std::unique_ptr<CKaloImage> COlvexReportTaskPackFrame::GetPreviewImage()
{
    // Only an image already loaded is shown: the preview must not read files.
    CMeasurementPtr first = m_items.front()->GetMeasurement();
    if (!first || !first->IsLoaded())
        return nullptr;
    return MakeReportPreviewImage(first.get());
}

CRefcountPtr<CStaticReportTask> BuildReportTask(CReportTemplate* reportTemplate,
                                                const std::vector<COvShellItemRef>& items, int imagesPerFrame)
{
    std::vector<COvShellItemRef> kept;
    bool stack = false;
    for (const COvShellItemRef& item : items)
    {
        const ReportFrameMeasurement measurement = GetReportFrameMeasurement(item);
        if (!measurement.IsValid())
            continue;
        kept.push_back(item);
        // One stack among the items is enough to give every item a normal frame of its own,
        // whatever imagesPerFrame says.
        stack = stack || measurement.IsStack();
    }
    if (kept.empty())
        return {};
    CRefcountPtr<IReportDataProvider> provider;
    COlvexReportDataProvider::CreateProvider(provider);
    CRefcountPtr<CStaticReportTask> task = CStaticReportTask::Create(reportTemplate, provider);
    // The limit is applied before the cast, because a negative count turned into size_t would
    // become huge.
    const size_t perFrame = static_cast<size_t>(std::max(1, imagesPerFrame));
    if (stack || perFrame < 2)
    {
        for (const COvShellItemRef& item : kept)
            if (CRefcountPtr<COlvexReportTaskNormalFrame> frame = COlvexReportTaskNormalFrame::Create(item))
                task->AddFrame(frame);
        return task;
    }
    // Cuts the items into runs in their given order, the last one possibly shorter: 7 images at 3
    // per frame give packs of 3, 3 and 1.
    for (size_t first = 0; first < kept.size(); first += perFrame)
    {
        const size_t last = std::min(kept.size(), first + perFrame);
        const std::vector<COvShellItemRef> group(kept.begin() + static_cast<std::ptrdiff_t>(first),
                                                 kept.begin() + static_cast<std::ptrdiff_t>(last));
        // Create drops items that are not single images, so a pack can be smaller than its group,
        // and a group with none left adds no frame.
        if (CRefcountPtr<COlvexReportTaskPackFrame> frame = COlvexReportTaskPackFrame::Create(group))
            task->AddFrame(frame);
    }
    return task;
}

int CreateReportTask(CReportTemplate* reportTemplate, const std::vector<COvShellItemRef>& items,
                     IReportFactory* factory)
{
    CRefcountPtr<CStaticReportTask> task =
        BuildReportTask(reportTemplate, items, GetIRImagesCountPerReportFrame(reportTemplate));
    if (!task)
        return 0;
    const int made = CDialogReportGenerator::CreateReport(task, CRect(), nullptr, factory);
    // What the images read for the report held goes back to the system.
    GiveBackFreedMemory();
    return made;
}
} // namespace quarnet
