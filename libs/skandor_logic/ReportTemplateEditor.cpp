/*
 * One list owns the running editors and one timer polls their copies. Start makes the copy, notes
 * its time and size, opens it and only then enters the editor in the list. CheckAll, run by the
 * timer, lets CheckSaved compare the stamps and either put the copy over the template or refuse
 * it; Stop takes the editor out and deletes the copy. Messages and listeners can run other code in
 * the middle of a check, so the loops go over copies of the lists. The timer needs a message loop
 * on the thread that calls Start.
 */
#include "skandor_logic/ReportTemplateEditor.h"

#include "afx/MessageBox.h"
#include "afx/Wnd.h"
#include "basalt/ProgramLogger.h"
#include "basalt/Utils.h"
#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/ReportTemplateContent.h"
#include "skandor_logic/WordReportServer.h"
#include "word/Package.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quarnet
{
namespace
{
// Holds a reference to each running editor, so one keeps working after the caller drops the
// pointer Start returned. No lock guards the list, so its users must stay on one thread.
std::vector<CRefcountPtr<CReportTemplateEditor>>& RunningTemplateEditors()
{
    static std::vector<CRefcountPtr<CReportTemplateEditor>> editors;
    return editors;
}

UINT_PTR g_templateEditorTimer = 0;

void TemplateEditorTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    CReportTemplateEditor::CheckAll();
}

// One timer serves the whole list; call this after each change of it. SetTimer without a window
// picks the id, which KillTimer needs later. It gives 0 on failure, so the next call with editors
// in the list tries again.
void UpdateTemplateEditorTimer()
{
    const bool wanted = !RunningTemplateEditors().empty();
    if (wanted && !g_templateEditorTimer)
        g_templateEditorTimer =
            ::SetTimer(nullptr, 0, CReportTemplateEditor::kCheckIntervalMs, TemplateEditorTimerProc);
    else if (!wanted && g_templateEditorTimer)
    {
        ::KillTimer(nullptr, g_templateEditorTimer);
        g_templateEditorTimer = 0;
    }
}

void LogTemplateEditor(const CString& text)
{
    CProgramLogger("quarnet::CReportTemplateEditor").LogText(text);
}
} // namespace

CRefcountPtr<CReportTemplateEditor> CReportTemplateEditor::Start(CWordReportServer& server,
                                                                 CReportTemplate* reportTemplate)
{
    namespace fs = std::filesystem;
    if (!reportTemplate)
        return nullptr;
    CRefcountPtr<CReportTemplateEditor> editor(new CReportTemplateEditor);
    editor->m_template = reportTemplate;
    std::error_code ec;
    try
    {
        // A folder of its own, so the copy carries the template's name in the word processor.
        const CString temp = GetTempDirectory();
        const fs::path folder = fs::path(temp.GetString()) / MakeUniqueFileName(temp, "").GetString();
        fs::create_directories(folder, ec);
        if (ec)
            throw word::PackageError("the working folder cannot be made");
        const fs::path copy = folder / (std::string(reportTemplate->GetName().GetString()) + ".docx");
        word::Package package = word::Package::FromFile(reportTemplate->GetPath().GetString());
        // The copy is named .docx, so its main part must say document too; CheckSaved turns it
        // back into a template.
        SetTemplateContentKind(package, false);
        package.ToFile(copy.string());
        editor->m_copyPath = copy.string().c_str();
    }
    catch (const std::exception& error)
    {
        LogTemplateEditor(CString("No copy of ") + reportTemplate->GetPath() + ": " + error.what());
        AfxMessageBox(CString("The template \"") + reportTemplate->GetName() +
                          "\" cannot be opened for editing: its file cannot be read or copied.",
                      MB_OK | MB_ICONERROR);
        return nullptr;
    }
    // Taken before the word processor starts, so that even a very quick save differs from it.
    editor->m_seen = StampOf(editor->m_copyPath);
    if (!server.OpenDocument(editor->m_copyPath))
    {
        AfxMessageBox(CString("No word processor could be started to edit the template \"") +
                          reportTemplate->GetName() + "\".",
                      MB_OK | MB_ICONERROR);
        // The editor is not in the list yet; this call is for removing the working copy and its
        // folder.
        editor->Stop();
        return nullptr;
    }
    editor->m_running = true;
    RunningTemplateEditors().push_back(editor);
    UpdateTemplateEditorTimer();
    return editor;
}

void CReportTemplateEditor::CheckAll()
{
    // A copy: a check may show a message (running the timer again) or stop an editor.
    const std::vector<CRefcountPtr<CReportTemplateEditor>> editors = RunningTemplateEditors();
    for (const auto& editor : editors)
        editor->CheckSaved();
}

void CReportTemplateEditor::StopEditorsOf(const CString& templatePath)
{
    const std::vector<CRefcountPtr<CReportTemplateEditor>> editors = RunningTemplateEditors();
    for (const auto& editor : editors)
        if (editor->m_template->GetPath() == templatePath)
            editor->Stop();
}

size_t CReportTemplateEditor::GetRunningCount()
{
    return RunningTemplateEditors().size();
}

// Time and size together tell a save. A file that cannot be looked up gives zeros, which
// CheckSaved takes for no save: if the word processor deletes the copy and writes it anew, a look
// in between leaves m_seen alone and the next one finds the new file.
CReportTemplateEditor::Stamp CReportTemplateEditor::StampOf(const CString& path)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    Stamp stamp;
    const fs::file_time_type time = fs::last_write_time(fs::path(path.GetString()), ec);
    if (ec)
        return stamp;
    stamp.modified = int64_t(time.time_since_epoch().count());
    stamp.size = fs::file_size(fs::path(path.GetString()), ec);
    return stamp;
}

bool CReportTemplateEditor::CheckSaved()
{
    // A message box below runs a message loop, in which the timer calls this again; m_checking
    // turns such a call away.
    if (!m_running || m_checking)
        return false;
    const Stamp now = StampOf(m_copyPath);
    if (now == m_seen || now.size == 0)
        return false; // unchanged, or gone or being written
    // Noted before the outcome is known, so a refused or unreadable copy brings one message per
    // save, not one at every tick.
    m_seen = now;
    m_checking = true;
    bool replaced = false;
    try
    {
        word::Package copy = word::Package::FromFile(m_copyPath.GetString());
        const std::string templatePath = m_template->GetPath().GetString();
        word::Package original = word::Package::FromFile(templatePath);
        const ReportTemplateContent before = ReportTemplateContent::Of(original);
        const ReportTemplateContent after = ReportTemplateContent::Of(copy);
        if (!after.Keeps(before))
        {
            LogTemplateEditor(CString("Refused the saved copy ") + m_copyPath);
            AfxMessageBox(CString("The saved copy of the template \"") + m_template->GetName() +
                              "\" has lost its report pictures or report data (the word processor it was saved "
                              "with does not keep them). The template stays as it was.",
                          MB_OK | MB_ICONWARNING);
        }
        else
        {
            SetTemplateContentKind(copy, true);
            CarryThumbnail(original, copy);
            copy.ToFile(templatePath);
            replaced = true;
        }
    }
    catch (const std::exception& error)
    {
        LogTemplateEditor(CString("Unreadable saved copy ") + m_copyPath + ": " + error.what());
        AfxMessageBox(CString("The saved copy of the template \"") + m_template->GetName() +
                          "\" cannot be read. The template stays as it was.",
                      MB_OK | MB_ICONWARNING);
    }
    m_checking = false;
    if (replaced)
    {
        // A listener may let go of the editor, so self keeps it alive to the end of the loop.
        // Listeners may also leave during the loop: the search in m_sinks skips one that was
        // removed since the copy was taken and may already be destroyed.
        CRefcountPtr<CReportTemplateEditor> self(this);
        const std::vector<CStaticReportEditorEventSink*> sinks = m_sinks;
        for (CStaticReportEditorEventSink* sink : sinks)
            if (std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
                sink->OnReportEditorReportedBack(this);
    }
    return replaced;
}

void CReportTemplateEditor::Stop()
{
    namespace fs = std::filesystem;
    m_running = false;
    // The list may hold the last reference, and the erase below would then destroy the editor in
    // the middle of Stop.
    CRefcountPtr<CReportTemplateEditor> self(this);
    auto& running = RunningTemplateEditors();
    running.erase(std::remove(running.begin(), running.end(), self), running.end());
    UpdateTemplateEditorTimer();
    if (!m_copyPath.IsEmpty())
    {
        // Removal is best effort, since the word processor may still hold the file open. The path
        // is emptied either way, so a second Stop skips this block.
        std::error_code ec;
        const fs::path copy(m_copyPath.GetString());
        fs::remove(copy, ec);
        fs::remove(copy.parent_path(), ec); // only when the word processor left nothing else there
        m_copyPath.Empty();
    }
}

CReportTemplateEditor::~CReportTemplateEditor() = default;

void CReportTemplateEditor::AddSink(CStaticReportEditorEventSink* sink)
{
    if (sink && std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
        m_sinks.push_back(sink);
}

void CReportTemplateEditor::RemoveSink(CStaticReportEditorEventSink* sink)
{
    m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
}

CStaticReportEditorEventSink::~CStaticReportEditorEventSink()
{
    // The editor keeps a bare pointer to the sink, which must not outlive the sink.
    Unadvise();
}

void CStaticReportEditorEventSink::Advise(CReportTemplateEditor* editor)
{
    Unadvise();
    m_editor = editor;
    if (m_editor)
        m_editor->AddSink(this);
}

void CStaticReportEditorEventSink::Unadvise()
{
    // Done before the reference is dropped, which may destroy the editor.
    if (m_editor)
        m_editor->RemoveSink(this);
    m_editor = nullptr;
}
} // namespace quarnet
