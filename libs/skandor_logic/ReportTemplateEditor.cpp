#include "skandor_logic/ReportTemplateEditor.h"

#include "skandor_logic/ReportTemplate.h"
#include "skandor_logic/WordReportServer.h"

#include <algorithm>

namespace quarnet
{
CRefcountPtr<CReportTemplateEditor> CReportTemplateEditor::Start(CWordReportServer&, CReportTemplate*)
{
    return nullptr;
}

void CReportTemplateEditor::CheckAll() {}

size_t CReportTemplateEditor::GetRunningCount()
{
    return 0;
}

bool CReportTemplateEditor::CheckSaved()
{
    return false;
}

void CReportTemplateEditor::Stop()
{
    m_running = false;
}

CReportTemplateEditor::~CReportTemplateEditor() = default;

CReportTemplateEditor::Stamp CReportTemplateEditor::StampOf(const CString&)
{
    return {};
}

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
    if (m_editor)
        m_editor->RemoveSink(this);
    m_editor = nullptr;
}
} // namespace quarnet
