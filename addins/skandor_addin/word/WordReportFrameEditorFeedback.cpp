/*
 * Carries the outcome of a frame editor back into one image of a report section. ApplyResult hands
 * the editor's text to the clipart, then gathers frame data, formulas and field scheme from the
 * document and has the section refill the image. Apply and ActivateWindow catch COM errors, the
 * first showing them and the second ignoring them.
 */
#include "WordReportFrameEditorFeedback.h"

#include "ReportDocument.h"
#include "ReportFormula.h"
#include "ReportSection.h"
#include "ReportWindow.h"

#include "basalt/TranslatorCSV.h"
#include "afx/Wnd.h"
#include "basalt_desk/DumpComErrorHandler.h"
#include "com/ComError.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_addin/content/ComNativeReportClipart.h"
#include "skandor_logic/ReportFieldScheme.h"

namespace quarnet
{
CWordReportFrameEditorFeedback::CWordReportFrameEditorFeedback(CReportDocument* document, CReportSection* section,
                                                               int imageIndex, IComNativeReportClipart* clipart)
    : m_document(document), m_section(section), m_imageIndex(imageIndex), m_clipart(clipart)
{
    // The clipart is a raw COM pointer, so this reference keeps it alive until the destructor's
    // matching Release.
    if (m_clipart)
        m_clipart->AddRef();
}

CWordReportFrameEditorFeedback::~CWordReportFrameEditorFeedback()
{
    if (m_clipart)
        m_clipart->Release();
}

HWND CWordReportFrameEditorFeedback::GetWindowHandle()
{
    CRefcountPtr<CReportWindow> window;
    m_document->GetWindow(window);
    return Word::FindWordWindowHandle(window->GetWordWindow());
}

void CWordReportFrameEditorFeedback::ActivateWindow()
{
    try
    {
        if (HWND window = GetWindowHandle())
            ::SetForegroundWindow(window);
    }
    catch (const _com_error&)
    {
        // the document has gone: there is nothing to bring forward
    }
}

void CWordReportFrameEditorFeedback::Apply(const CReportFrameEditorResultInfo& result)
{
    try
    {
        ApplyResult(result);
    }
    catch (const _com_error& error)
    {
        CDumpComErrorHandler::ShowDumpErrorDialog(TranslateText("QV001207", "Report server error has happened."),
                                                  error);
    }
}

void CWordReportFrameEditorFeedback::ApplyResult(const CReportFrameEditorResultInfo& result)
{
    const CString& frameId = result.GetImageKey();
    // The text is stored before the checks below, so the clipart keeps it even when no frame can
    // be loaded.
    if (m_clipart)
        m_clipart->SetEditorData(result.GetText());
    if (frameId.IsEmpty())
        return;
    CRefcountPtr<IReportDataProvider> provider;
    if (!m_document->GetDataProvider(provider))
        return;
    CRefcountPtr<IReportFrameData> frameData;
    if (!provider->GetFrameData(frameId, frameData) || !frameData)
        return;
    CRefcountPtr<ReportFormulaCollection> formulas;
    CRefcountPtr<CReportFieldScheme> scheme;
    // The scheme is fetched just for a non-empty formula collection; otherwise FillClipart
    // receives a null scheme.
    if (m_document->GetFormulas(formulas) && formulas && !formulas->m_formulas.empty())
        m_document->GetFieldScheme(scheme, 3);
    m_section->FillClipart(m_imageIndex, frameId, frameData, scheme, formulas);
}
} // namespace quarnet
