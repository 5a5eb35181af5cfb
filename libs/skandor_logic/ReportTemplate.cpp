#include "skandor_logic/ReportTemplate.h"

#include "afx/MessageBox.h"
#include "basalt/TranslatorCSV.h"
#include "com/ComError.h"
#include "com/ComPtr.h"
#include "com/DispatchProxy.h"
#include "com/Storage.h"
#include "com/Stream.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportDataProvider.h"
#include "word/Model.h"
#include "word/Package.h"
#include "word/Word.h"

#include <algorithm>
#include <fstream>

namespace quarnet
{
namespace
{
constexpr const char16_t* kAddinProgId = u"SkandorAddin.WordConnect";

std::string ReadTemplateBytes(const CString& path)
{
    std::ifstream in(path.GetString(), std::ios::binary);
    if (!in)
        _com_issue_error(STG_E_FILENOTFOUND);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<size_t>(size) > word::Package::kMaxTotalSize)
        _com_issue_error(STG_E_INVALIDHEADER);
    in.seekg(0);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), size))
        _com_issue_error(STG_E_READFAULT);
    return bytes;
}

// A property get or method call answering an object; a failure or a null answer raises.
CComPtr<IDispatch> Get(IDispatch* object, DISPID id, VARIANT* args = nullptr, UINT count = 0)
{
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr =
        com::InvokeByDispid(object, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, count, &result);
    if (FAILED(hr))
        _com_issue_error(hr);
    CComPtr<IDispatch> answer(result.vt == VT_DISPATCH ? result.pdispVal : nullptr);
    VariantClear(&result);
    if (!answer)
        _com_issue_error(E_POINTER);
    return answer;
}
} // namespace

CRefcountPtr<CReportTemplate> CReportTemplate::CreateObject(const CString& path)
{
    CRefcountPtr<CReportTemplate> made(new CReportTemplate(path));
    const std::string bytes = ReadTemplateBytes(path);
    std::unique_ptr<word::Document> document;
    try
    {
        document = word::ReadDocx(bytes);
    }
    catch (const std::exception&)
    {
        _com_issue_error(STG_E_INVALIDHEADER);
    }
    for (const word::CustomProperty& property : document->properties)
        if (property.name == WordPreviewWriter::kTemplateInfoProperty)
            made->m_info.FromText(CString(property.text.c_str())); // unreadable: no information
    return made;
}

int GetIRImagesCountPerReportFrame(const CReportTemplate* reportTemplate)
{
    int most = 1;
    if (reportTemplate)
        for (const ReportTemplateSectionInfo& section : reportTemplate->GetInfo().m_sections)
            most = std::max(most, section.infraredCount);
    return most;
}

CRefcountPtr<IReportFactory> FindWordReportFactory()
{
    CComPtr<IDispatch> application;
    const HRESULT hr = Word::CreateWordInstance(&application, 1);
    if (FAILED(hr) || !application)
        _com_issue_error(FAILED(hr) ? hr : E_POINTER);
    CComPtr<IDispatch> addIns = Get(application, word::dispid::AppCOMAddIns);
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BSTR;
    key.bstrVal = SysAllocString(kAddinProgId);
    CComPtr<IDispatch> addIn;
    try
    {
        addIn = Get(addIns, word::dispid::AddInsItem, &key, 1);
    }
    catch (const _com_error&)
    {
        VariantClear(&key);
        throw;
    }
    VariantClear(&key);
    CComPtr<IDispatch> object = Get(addIn, word::dispid::AddInObject);
    CRefcountPtr<IReportFactory> factory;
    if (!IReportFactory::FromComStub(object, factory))
        _com_issue_error(E_NOINTERFACE);
    return factory;
}

CReportMaker::~CReportMaker()
{
    try
    {
        AbortReport();
    }
    catch (const _com_error&)
    {
    }
}

void CReportMaker::StartReport(const CReportTemplate* reportTemplate, IReportDataProvider* provider)
{
    AbortReport();
    if (!reportTemplate)
        _com_issue_error(E_INVALIDARG);
    if (!m_factory)
        m_factory = FindWordReportFactory();
    m_editor = nullptr;
    CRefcountPtr<IReportFileCreator> creator;
    m_factory->CreateFileCreator(provider, reportTemplate->GetPath(), creator);
    if (!creator)
        _com_issue_error(E_FAIL);
    m_creator = creator;
}

void CReportMaker::AddFrame(const std::vector<CString>& imageKeys, IReportFrameData* frameData, int)
{
    if (!m_creator)
        _com_issue_error(E_FAIL);
    m_creator->AddFrame(imageKeys, frameData);
}

void CReportMaker::FinishReportAndEdit()
{
    if (!m_creator)
        _com_issue_error(E_FAIL);
    CRefcountPtr<IReportEditor> editor;
    m_creator->Finish(editor);
    m_creator = nullptr;
    m_editor = editor;
    if (m_editor)
        m_editor->SetVisible(true);
}

void CReportMaker::AbortReport()
{
    if (!m_creator)
        return;
    CRefcountPtr<IReportFileCreator> creator = m_creator;
    m_creator = nullptr;
    creator->Abort();
}

CRefcountPtr<CStaticReportTask> CStaticReportTask::Create(CReportTemplate* reportTemplate,
                                                          IReportDataProvider* provider)
{
    CRefcountPtr<CStaticReportTask> task(new CStaticReportTask);
    task->m_template = reportTemplate;
    task->m_provider = provider;
    return task;
}

void CStaticReportTask::AddFrame(IReportTaskFrame* frame)
{
    if (frame)
        m_frames.emplace_back(frame);
}

int CDialogReportGenerator::CreateReport(CStaticReportTask* task, const RECT&, CWnd*, IReportFactory* factory)
{
    if (!task || task->GetFrames().empty() || !task->GetTemplate())
        return 0;
    CRefcountPtr<CReportMaker> maker(new CReportMaker(factory));
    try
    {
        maker->StartReport(task->GetTemplate(), task->GetProvider());
        for (const auto& frame : task->GetFrames())
        {
            const std::vector<CString> keys = frame->GetImageKeys();
            CRefcountPtr<IReportFrameData> data;
            // A frame with data of its own (several images, a stack) gives it; others are asked of
            // the provider by their first image.
            if (!frame->GetFrameData(data) || !data)
            {
                data = nullptr;
                if (keys.empty() || !task->GetProvider() || !task->GetProvider()->GetFrameData(keys.front(), data))
                    data = nullptr;
            }
            if (keys.empty() || !data)
                continue; // a frame whose image cannot be opened is left out
            maker->AddFrame(keys, data, 1);
        }
        maker->FinishReportAndEdit();
        return 1;
    }
    catch (const _com_error& error)
    {
        maker->AbortReport();
        CString text = TranslateText("QV001207", "Report server error has happened.");
        text += "\n";
        text += error.ErrorMessage();
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        return 0;
    }
}
} // namespace quarnet
