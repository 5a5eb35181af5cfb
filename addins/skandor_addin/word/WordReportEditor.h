#pragma once
// The editor a host program holds of a report document open in the word processor: it shows,
// saves and closes the document and tells the host's sinks when the user closes it. A generated
// report may ask for its document properties dialog; the dialog waits until the document's window
// is visible and then runs later from the word processor's message loop.

#include "ReportDocument.h"

#include "skandor_logic/ReportEditor.h"

#include <functional>

namespace quarnet
{
class CWordReportEditor : public IReportEditor, public IReportDocumentEventSink,
                          public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    explicit CWordReportEditor(CReportDocument* document);
    ~CWordReportEditor() override;

    bool IsVisible() override;
    // Showing the window posts a pending document properties dialog once the window is visible.
    void SetVisible(bool visible) override;
    HWND GetWindowHandle() override;
    void Save(const CString& path) override;
    void Close(bool noPrompt) override;
    void AddEventSink(IReportEditorEventSink* sink, DWORD& cookie) override;
    void RemoveEventSink(DWORD cookie) override;

    void OnBeforeClose(CReportDocument* document) override;
    void OnClosed(CReportDocument* document) override;

    // Posts the document properties dialog now when the window is visible, else at the next
    // SetVisible(true) that finds it visible.
    void ShowDocumentPropertiesWhenVisible();
    bool IsDocumentPropertiesPending() const { return m_propertiesPending; }
    CReportDocument* GetReportDocument() const { return m_document; }

    // The dialog that shows a report document's properties, run from the message loop (its COM
    // errors are caught there). Tests and the dialog's owner put theirs; an empty one shows nothing.
    using DocumentPropertiesDialog = std::function<void(CReportDocument*)>;
    static void SetDocumentPropertiesDialog(DocumentPropertiesDialog dialog);

private:
    void PostDocumentProperties();

    CRefcountPtr<CReportDocument> m_document;
    CRefcountPtr<CReportEditorEventSinkManager> m_sinks;
    bool m_propertiesPending = false;
};
} // namespace quarnet
