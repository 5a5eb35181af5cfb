#pragma once
// Editing a report template in the desktop's word processor: the template is copied to a working
// document that the host's opener opens; each time the user saves that copy, the copy replaces
// the template, provided it still holds the template's report pictures and report data (another
// word processor may drop them), and the listeners hear that the editor reported back.

#include "basalt/RefCount.h"
#include "win/String.h"
#include "win/Types.h"

#include <cstdint>
#include <vector>

namespace quarnet
{
class CReportTemplate;
class CStaticReportEditorEventSink;
class CWordReportServer;

class CReportTemplateEditor : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // How often the running editors look at their copies.
    static constexpr UINT kCheckIntervalMs = 500;

    // Copies the template to a working document and opens it through the server's opener; the
    // editor then runs (checked on a timer) until Stop. Null (message shown) when the copy cannot
    // be made or opened.
    static CRefcountPtr<CReportTemplateEditor> Start(CWordReportServer& server, CReportTemplate* reportTemplate);
    // Every running editor looks at its copy now (what the timer does).
    static void CheckAll();
    static size_t GetRunningCount();
    // Stops the running editors of the template file (it is renamed or deleted).
    static void StopEditorsOf(const CString& templatePath);

    // Looks at the copy: when it was saved since the last look, it replaces the template (and the
    // listeners hear it) or, missing the report pictures or data, is refused with a message and
    // the template stays as it was. True when the template was replaced.
    bool CheckSaved();
    // Ends the editing: no more looks, no more events; the working copy is removed.
    void Stop();
    bool IsRunning() const { return m_running; }

    CReportTemplate* GetTemplate() const { return m_template; }
    const CString& GetCopyPath() const { return m_copyPath; }

    // The listeners are not owned (CStaticReportEditorEventSink adds and removes itself).
    void AddSink(CStaticReportEditorEventSink* sink);
    void RemoveSink(CStaticReportEditorEventSink* sink);

    ~CReportTemplateEditor() override;

private:
    CReportTemplateEditor() = default;
    struct Stamp
    {
        int64_t modified = 0;
        uintmax_t size = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const CString& path);

    CRefcountPtr<CReportTemplate> m_template;
    CString m_copyPath;
    Stamp m_seen;
    bool m_running = false;
    bool m_checking = false;
    std::vector<CStaticReportEditorEventSink*> m_sinks;
};

// A listener of one template editor at a time, kept by value in its owner (a dialog).
class CStaticReportEditorEventSink
{
public:
    CStaticReportEditorEventSink() = default;
    CStaticReportEditorEventSink(const CStaticReportEditorEventSink&) = delete;
    CStaticReportEditorEventSink& operator=(const CStaticReportEditorEventSink&) = delete;
    virtual ~CStaticReportEditorEventSink();

    // Listens to the editor (and to no other one any more); null only stops listening.
    void Advise(CReportTemplateEditor* editor);
    void Unadvise();
    CReportTemplateEditor* GetAdvisedEditor() const { return m_editor; }

    // The editor replaced its template with the user's saved copy.
    virtual void OnReportEditorReportedBack(CReportTemplateEditor* editor) = 0;

private:
    friend class CReportTemplateEditor;
    CRefcountPtr<CReportTemplateEditor> m_editor;
};
} // namespace quarnet
