/*
 * Opens selected organiser items in one of three analyzers: the frame's own analysis view or one
 * of two outside programs. Each analyzer reports whether it is available, whether it accepts a
 * selection, and which command and menu entries it has. To run, the internal one hands the item to
 * the main frame, while the outside ones turn the selection into file paths, create the automation
 * object and pass the paths on. Failures of the outside programs, COM errors as well as framework
 * exceptions, end in a message box.
 */
#include "olvex/Analyzer.h"

#include "afx/Cursor.h"
#include "afx/MessageBox.h"
#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"
#include "com/ComError.h"
#include "iveltro_interop/ApplicationIVeltro.h"
#include "korvalis_interop/KorvalisApplication.h"
#include "korvalis_interop/KorvalisSequence.h"
#include "olvex/ComErrorBox.h"
#include "olvex/MainFrame.h"
#include "ovlogic_desk/OvItemGroup.h"
#include "win/Exception.h"
#include "xtp/CommandBar.h"
#include "xtp/CommandBars.h"
#include "xtp/Control.h"

namespace quarnet
{
namespace
{
// The Tools popup among the menu bar's popups, and the control the analyzers go before.
constexpr int kToolsPopupIndex = 3;
constexpr int kExportCommand = 32919;

// Null unless the main window is a CMainFrame that still has a window handle.
// InternalAnalyzer::IsAvailable tests for this, so code that runs after it succeeded uses the
// result directly.
CMainFrame* MainFrame()
{
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    return frame && frame->GetSafeHwnd() ? frame : nullptr;
}

bool IsSequence(const COvShellItemRef& entry)
{
    return std::dynamic_pointer_cast<COvKaloSequenceItem>(entry) != nullptr;
}

// A stack counts by its kind alone, without a look at its images. An accepted selection can
// therefore still yield no paths.
bool HasMeasurement(const COvShellItemRef& entry)
{
    return entry && (entry->GetMeasurement() || IsMeasurementStackItem(*entry));
}

// The analyzer's entry in the Tools menu, just above the export's group (at the end without one).
void InsertIntoToolsMenu(CXTPCommandBars* bars, UINT id, BOOL beginGroup, const CString& caption,
                         const CString& description)
{
    CXTPMenuBar* menuBar = bars ? bars->GetMenuBar() : nullptr;
    CXTPControls* top = menuBar ? menuBar->GetControls() : nullptr;
    // Index 3 needs at least four controls on the menu bar; with fewer there is no Tools popup and
    // nothing is inserted.
    CXTPControl* tools = top && top->GetCount() > kToolsPopupIndex ? top->GetAt(kToolsPopupIndex) : nullptr;
    CXTPCommandBar* popup = tools ? tools->GetCommandBar() : nullptr;
    if (!popup)
        return;
    CXTPControls* controls = popup->GetControls();
    CXTPControl* exportControl = controls->FindControl(kExportCommand);
    // With Export at index 5 the entry goes in at 4, above the control that precedes Export.
    // Export then moves to 6, so the next analyzer goes in at 5, below the first: the entries keep
    // the order in which they were added. Without Export, -1 appends.
    const int before = exportControl ? exportControl->GetIndex() - 1 : -1;
    CXTPControl* entry = controls->Add(xtpControlButton, static_cast<int>(id), CString(), before);
    entry->SetBeginGroup(beginGroup);
    entry->SetStyle(xtpButtonIconAndCaption);
    entry->SetCaption(caption);
    entry->SetDescription(description);
}

CXTPControl* AppendToMainBar(CXTPCommandBars* bars, UINT id, BOOL beginGroup, const CString& description)
{
    CXTPToolBar* bar = bars ? bars->GetToolBar(CMainFrame::kMainBar) : nullptr;
    if (!bar)
        return nullptr;
    CXTPControl* button = bar->GetControls()->Add(xtpControlButton, static_cast<int>(id));
    button->SetBeginGroup(beginGroup);
    button->SetTooltip(description);
    button->SetDescription(description);
    return button;
}

// A failure of the outside program that is not a COM error (an argument it refused before the
// call, memory): the same box with the framework's text of it.
void ShowExceptionBox(CException* e, UINT type)
{
    char text[512] = {};
    e->GetErrorMessage(text, sizeof text);
    // An exception without text of its own is turned into a COM error code, and the system's
    // message for that code is shown.
    const CString message = *text ? CString(text) : CString(_com_error(COleException::Process(e)).ErrorMessage());
    // An MFC exception caught by pointer belongs to the catcher. It is deleted only now because
    // the message was made from it; the box uses the copy.
    e->Delete();
    AfxMessageBox(message, type);
}
} // namespace

// Appends to paths without clearing it, so callers can gather several entries in one list. An
// entry with a measurement of its own is taken as itself, even if it is also a stack. Items
// without a system path are left out: a stack of three images, one of them without a path, adds
// two.
void CollectAnalyzerPaths(const COvShellItemRef& entry, std::vector<CString>& paths)
{
    if (!entry)
        return;
    std::vector<COvShellItemRef> taken;
    if (entry->GetMeasurement())
        taken.push_back(entry);
    else if (IsMeasurementStackItem(*entry))
        for (const COvShellItemRef& image : GetStackImages(*entry))
            taken.push_back(image);
    for (const COvShellItemRef& item : taken)
    {
        CString path;
        if (item->GetSystemPath(path))
            paths.push_back(path);
    }
}

// --- internal

InternalAnalyzer& InternalAnalyzer::Instance()
{
    static InternalAnalyzer instance;
    return instance;
}

BOOL InternalAnalyzer::IsAvailable()
{
    CMainFrame* frame = MainFrame();
    if (!frame)
        return FALSE;
    for (IOvViewFactory* factory : frame->GetViewFactoryList())
        if (factory && factory->GetTag() == kAnalysisViewTag)
            return TRUE;
    return FALSE;
}

CString InternalAnalyzer::GetCaption()
{
    return TranslateText("OV0190", "Analyze");
}

BOOL InternalAnalyzer::CanAnalyze(const AnalyzerItems& items)
{
    if (!IsAvailable() || items.size() != 1 || !items.front())
        return FALSE;
    const CShiCriterionItemWithMeasurement infrared;
    if (!infrared.Check(*items.front()))
        return FALSE;
    // The analysis view refuses to open an item from within itself; having no current view is no
    // obstacle.
    IOvView* current = MainFrame()->GetCurrentView();
    IOvViewFactory* factory = current ? current->GetFactory() : nullptr;
    return !(factory && factory->GetTag() == kAnalysisViewTag);
}

void InternalAnalyzer::Analyze(const AnalyzerItems& items)
{
    if (CanAnalyze(items))
        MainFrame()->PostOpenItem(items.front(), kAnalysisViewTag);
}

// --- the analysis program

KorvalisAnalyzer& KorvalisAnalyzer::Instance()
{
    static KorvalisAnalyzer instance;
    return instance;
}

BOOL KorvalisAnalyzer::IsAvailable()
{
    return KorvalisApplication::IsInstalled() != 0;
}

CString KorvalisAnalyzer::GetCaption()
{
    // The plain "Analyze" goes to this program only when the internal analyzer, which bears the
    // same caption, is not available.
    if (InternalAnalyzer::Instance().IsAvailable())
        return TranslateText("QV001452", "Run Extra Analyzer");
    return TranslateText("OV0190", "Analyze");
}

BOOL KorvalisAnalyzer::CanAnalyze(const AnalyzerItems& items)
{
    if (!IsAvailable())
        return FALSE;
    // One suitable entry is enough. Analyze passes over the unsuitable ones, as they add no path.
    for (const COvShellItemRef& entry : items)
        if (IsSequence(entry) || HasMeasurement(entry))
            return TRUE;
    return FALSE;
}

BOOL KorvalisAnalyzer::AddToCommandBars(BOOL menuOnly, CXTPCommandBars* bars, BOOL beginGroup)
{
    if (!IsAvailable())
        return FALSE;
    const CString description = TranslateText("QV001453", "Opens selected images in extra analyzer.");
    // The tool bar button gets a caption only when it is the sole "Analyze"; beside the internal
    // analyzer it keeps its default style. The Tools menu entry below is added in both cases.
    if (!menuOnly)
        if (CXTPControl* button = AppendToMainBar(bars, kCommand, beginGroup, description);
            button && !InternalAnalyzer::Instance().IsAvailable())
        {
            button->SetStyle(xtpButtonIconAndCaption);
            button->SetCaption(TranslateText("OV0190", "Analyze"));
        }
    InsertIntoToolsMenu(bars, kCommand, beginGroup, GetCaption(), description);
    return TRUE;
}

void KorvalisAnalyzer::Analyze(const AnalyzerItems& items)
{
    CWaitCursor wait;
    if (!CanAnalyze(items))
        return;
    try
    {
        CRefcountPtr<KorvalisApplication> app;
        KorvalisApplication::CreateInstance(app);
        CRefcountPtr<KorvalisSequence> sequence;
        app->GetSequence(sequence);
        CString sequencePath;
        std::vector<CString> paths;
        // What counts is whether a path has been collected, not the position. A sequence followed
        // by image A opens the sequence alone and drops A. With A first, the sequence goes to
        // CollectAnalyzerPaths like other entries and adds a path only if it has a measurement or
        // is a stack.
        for (const COvShellItemRef& entry : items)
        {
            // A sequence met before any image goes alone; after images it counts as one of them.
            if (IsSequence(entry) && paths.empty())
            {
                entry->GetSystemPath(sequencePath);
                break;
            }
            CollectAnalyzerPaths(entry, paths);
        }
        // Leaves before SetVisible, so the program's window is not brought up with nothing to
        // open.
        if (sequencePath.IsEmpty() && paths.empty())
            return;
        app->SetVisible(TRUE);
        if (!sequencePath.IsEmpty())
            sequence->OpenSequenceFile(sequencePath);
        else
            sequence->OpenImages(paths);
    }
    catch (const _com_error& error)
    {
        ShowComErrorBox(error, MB_OK);
    }
    catch (CException* e)
    {
        ShowExceptionBox(e, MB_OK);
    }
}

// --- the stitching application

VeltroAnalyzer& VeltroAnalyzer::Instance()
{
    static VeltroAnalyzer instance;
    return instance;
}

BOOL VeltroAnalyzer::IsAvailable()
{
    return ApplicationIVeltro::IsInstalled() != 0;
}

CString VeltroAnalyzer::GetCaption()
{
    return TranslateText("QV000454", "Open in Arvo Stitch");
}

BOOL VeltroAnalyzer::CanAnalyze(const AnalyzerItems& items)
{
    if (!IsAvailable())
        return FALSE;
    // Unlike the analysis program, a sequence does not qualify here by being one; some entry must
    // carry a measurement or be a stack.
    for (const COvShellItemRef& entry : items)
        if (HasMeasurement(entry))
            return TRUE;
    return FALSE;
}

BOOL VeltroAnalyzer::AddToCommandBars(BOOL menuOnly, CXTPCommandBars* bars, BOOL beginGroup)
{
    if (!IsAvailable())
        return FALSE;
    const CString description = TranslateText("QV000455", "Opens selected images in Arvo Stitch.");
    if (!menuOnly)
        AppendToMainBar(bars, kCommand, beginGroup, description);
    InsertIntoToolsMenu(bars, kCommand, beginGroup, GetCaption(), description);
    return TRUE;
}

void VeltroAnalyzer::Analyze(const AnalyzerItems& items)
{
    CWaitCursor wait;
    // Tests only availability, not CanAnalyze, so a selection without usable images gets as far as
    // Open and its refusal is reported below.
    if (!IsAvailable())
        return;
    CString resultFolder;
    std::vector<CString> paths;
    for (const COvShellItemRef& entry : items)
    {
        if (!entry)
            continue;
        // The first entry whose parent has a system path sets the result folder for the whole
        // selection: with A from folder X and B from folder Y, the results go to X. For a stack it
        // is the parent of the stack itself that counts.
        if (resultFolder.IsEmpty())
            if (CShellItemPtr parent = entry->GetParent())
                parent->GetSystemPath(resultFolder);
        CollectAnalyzerPaths(entry, paths);
    }
    try
    {
        CRefcountPtr<ApplicationIVeltro> app;
        ApplicationIVeltro::CreateInstance(app);
        app->SetVisible(TRUE);
        app->SetForeground();
        if (!resultFolder.IsEmpty())
            app->SetResultFolderPath(resultFolder);
        app->Open(paths);
    }
    catch (const _com_error& error)
    {
        ShowComErrorBox(error, MB_OK | MB_ICONERROR);
    }
    catch (CException* e)
    {
        // An empty list is refused before the call; the user learns why nothing opened.
        ShowExceptionBox(e, MB_OK | MB_ICONERROR);
    }
}

// --- the list

const std::vector<IAnalyzer*>& GetAnalyzerList()
{
    // Taking the addresses constructs the three instances, so they are complete before the list
    // and outlive it at exit.
    static const std::vector<IAnalyzer*> list{&InternalAnalyzer::Instance(), &KorvalisAnalyzer::Instance(),
                                              &VeltroAnalyzer::Instance()};
    return list;
}

IAnalyzer* FindAnalyzerByCommand(UINT command)
{
    // The first match in list order wins: 33088 passes over the internal analyzer, whose command
    // is 0, and stops at the second entry. Command ids therefore have to differ between analyzers.
    for (IAnalyzer* analyzer : GetAnalyzerList())
        if (analyzer->GetCommandId() == command)
            return analyzer;
    return nullptr;
}
} // namespace quarnet
