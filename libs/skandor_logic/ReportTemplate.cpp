#include "skandor_logic/ReportTemplate.h"

#include "afx/MessageBox.h"
#include "basalt/TranslatorCSV.h"
#include "com/BstrT.h"
#include "com/ComError.h"
#include "com/ComPtr.h"
#include "com/DispatchProxy.h"
#include "com/ErrnoResult.h"
#include "com/ErrorInfo.h"
#include "com/HGlobal.h"
#include "com/Storage.h"
#include "com/Stream.h"
#include "gdi/GdiPlus.h"
#include "gdi/Picture.h"
#include "officebridge/OfficeBridge.h"
#include "skandor_logic/ReportCallError.h"
#include "skandor_logic/ReportDataProvider.h"
#include "skandor_logic/WordReportServer.h"
#include "win/Error.h"
#include "win/Folders.h"
#include "win/Guid.h"
#include "win/Module.h"
#include "win/Registry.h"
#include "win/RegularFile.h"
#include "word/Model.h"
#include "word/Package.h"
#include "word/Word.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarnet
{
namespace
{
constexpr const char16_t* kAddinProgId = u"SkandorAddin.WordConnect";
constexpr const char* kThumbnailRelationship =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";

std::string ReadTemplateBytes(const CString& path)
{
    // Only a regular file is read, and the open never waits (a FIFO named like a template).
    std::string bytes;
    int error = 0;
    if (win::ReadRegularFile(path, word::Package::kMaxTotalSize, bytes, error))
        return bytes;
    if (error == ENOENT || error == ENOTDIR)
        _com_issue_error(STG_E_FILENOTFOUND);
    // No template: a FIFO, a device or a folder under the name, or a file larger than a document.
    if (error == win::kNotARegularFile || error == EISDIR || error == EFBIG)
        _com_issue_error(STG_E_INVALIDHEADER);
    _com_issue_error(com::HResultFromErrno(error));
}

// A property get or method call answering an object; a failure or a null answer raises.
CComPtr<IDispatch> Get(IDispatch* object, DISPID id, VARIANT* args = nullptr, UINT count = 0)
{
    VARIANT result;
    VariantInit(&result);
    // The failure goes on with the word processor's error object, which names the member.
    SetErrorInfo(0, nullptr);
    const HRESULT hr = com::InvokeByDispid(object, id, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, count, &result);
    if (FAILED(hr))
        _com_issue_errorex(hr, object, IID_IDispatch);
    CComPtr<IDispatch> answer(result.vt == VT_DISPATCH ? result.pdispVal : nullptr);
    VariantClear(&result);
    if (!answer)
        _com_issue_error(E_POINTER);
    return answer;
}

// Raises hr with a description that names the failing call, followed by what the failing
// object said (the error object of the thread, when there is one).
[[noreturn]] void RaiseDescribed(HRESULT hr, const CString& call)
{
    CString text = call;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info)
    {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)) && description && SysStringLen(description) > 0)
            text += CString(": ") +
                    CString(com::Utf16ToUtf8(std::u16string(description, SysStringLen(description))).c_str());
        SysFreeString(description);
        info->Release();
    }
    com::ReportError(hr, text, CString("quarnet report logic"));
    _com_issue_errorex(hr, nullptr, IID_NULL);
}

// The add-in's entry of the word processor's add-ins; null when the word processor lists none.
CComPtr<IDispatch> FindAddinEntry(IDispatch* addIns)
{
    VARIANT key;
    VariantInit(&key);
    key.vt = VT_BSTR;
    key.bstrVal = SysAllocString(kAddinProgId);
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr =
        com::InvokeByDispid(addIns, word::dispid::AddInsItem, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &key, 1, &result);
    VariantClear(&key);
    CComPtr<IDispatch> entry(SUCCEEDED(hr) && result.vt == VT_DISPATCH ? result.pdispVal : nullptr);
    VariantClear(&result);
    return entry;
}

// Whether the host programs listed the add-in among the word processor's add-ins.
bool IsAddinListedForWord()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Word\\Addins\\SkandorAddin.WordConnect", 0,
                     KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Whether the add-in's class is registered with a module file that is there.
bool IsAddinModuleRegistered()
{
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(kAddinProgId, &clsid)))
        return false;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID\\" + win::GuidToString(clsid) + "\\InprocServer32", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    char module[4096] = {};
    DWORD type = 0, size = sizeof module - 1;
    const LONG read = RegQueryValueEx(key, "", nullptr, &type, reinterpret_cast<LPBYTE>(module), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ || module[0] == 0)
        return false;
    std::error_code error;
    return std::filesystem::is_regular_file(module, error);
}

// Registers the add-in's module that lies beside this library, as an installer would have: its
// classes, so that the word processor can make the add-in. The module stays loaded; the word
// processor makes its objects from it.
bool RegisterAddinModule()
{
    char path[4096] = {};
    const DWORD n = GetModuleFileName(win::ModuleOfAddress(reinterpret_cast<const void*>(&IsAddinModuleRegistered)),
                                      path, sizeof path);
    if (n == 0 || n >= sizeof path)
        return false;
    const std::filesystem::path module = std::filesystem::path(path).parent_path() / "skandor_addin.so";
    std::error_code error;
    if (!std::filesystem::is_regular_file(module, error))
        return false;
    HMODULE handle = LoadLibrary(module.string().c_str());
    if (!handle)
        return false;
    auto registerServer = reinterpret_cast<HRESULT (*)()>(GetProcAddress(handle, "DllRegisterServer"));
    return registerServer && SUCCEEDED(registerServer());
}

// Whether the text is a name of what failed, as the word processor and the report objects put
// before their words: "Document.SaveAs", "IReportEditor::Save failed".
bool IsCallName(const std::string& text)
{
    static constexpr std::string_view kFailed = " failed";
    std::string_view name = text;
    if (name.size() > kFailed.size() && name.substr(name.size() - kFailed.size()) == kFailed)
        name.remove_suffix(kFailed.size());
    bool separated = false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool partStart = i == 0 || name[i - 1] == '.' || name[i - 1] == ':';
        if (std::isalpha(c) || c == '_' || (!partStart && std::isdigit(c)))
            continue;
        if (partStart)
            return false;
        if (c == '.')
            separated = true;
        else if (c == ':' && i + 1 < name.size() && name[i + 1] == ':')
        {
            separated = true;
            ++i;
        }
        else
            return false;
    }
    return separated && !name.empty() && name.back() != '.' && name.back() != ':';
}

// The word processor's own words of a failed save, for the user: without the names of the calls
// and members that failed, and empty when they tell nothing the message does not already (the
// system's reason, which the error's code gives, or the file, which the message names).
CString SaveFailureWords(const _com_error& error, const CString& path)
{
    if (com::ErrnoFromHResult(error.Error()) != 0)
        return CString();
    std::string words = static_cast<const char*>(error.Description());
    for (size_t colon = words.find(": "); colon != std::string::npos && IsCallName(words.substr(0, colon));
         colon = words.find(": "))
        words.erase(0, colon + 2);
    if (!path.IsEmpty() && words.find(path.GetString()) != std::string::npos)
        return CString();
    return CString(words.c_str());
}

// The first name "<name> report.docx", "<name> report (2).docx" ... not taken in the folder.
CString FreeReportPath(const CString& folder, const CString& name)
{
    namespace fs = std::filesystem;
    const std::string stem = (name.IsEmpty() ? std::string("Report") : std::string(name.GetString()) + " report");
    std::error_code ec;
    for (int n = 1; n < 10000; ++n)
    {
        const std::string file = n == 1 ? stem + ".docx" : stem + " (" + std::to_string(n) + ").docx";
        const fs::path path = fs::path(folder.GetString()) / file;
        if (!fs::exists(path, ec))
            return CString(path.string().c_str());
    }
    return CString();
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

CString CReportTemplate::GetName() const
{
    return CString(std::filesystem::path(m_path.GetString()).stem().string().c_str());
}

std::unique_ptr<Gdiplus::Bitmap> CReportTemplate::GetPreview() const
{
    const std::string file = ReadTemplateBytes(m_path);
    word::Package package;
    try
    {
        package = word::Package::FromBytes(file);
    }
    catch (const word::PackageError&)
    {
        _com_issue_error(STG_E_INVALIDHEADER);
    }
    // The package's thumbnail, else the picture the report add-in keeps of the template's first
    // frame section.
    std::string bytes;
    std::string part;
    for (const word::Relationship& rel : package.Relationships(""))
        if (!rel.external && rel.type == kThumbnailRelationship)
            part = word::Package::ResolveTarget("", rel.target);
    if (!part.empty() && package.Has(part))
        bytes = package.Get(part);
    else
    {
        std::unique_ptr<word::Document> document;
        try
        {
            document = word::ReadDocx(file);
        }
        catch (const std::exception&)
        {
            _com_issue_error(STG_E_INVALIDHEADER);
        }
        std::vector<uint8_t> png;
        for (const word::CustomProperty& property : document->properties)
            if (property.name == WordPreviewWriter::kPreviewProperty &&
                WordPreviewWriter::PreviewFromText(property.text, png))
                bytes.assign(png.begin(), png.end());
    }
    gdi::Picture picture;
    if (bytes.empty() || !gdi::DecodePicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), picture) ||
        picture.width <= 0 || picture.height <= 0)
        _com_issue_error(E_FAIL);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    CComPtr<::IStream> stream;
    if (!block || FAILED(CreateStreamOnHGlobal(block, TRUE, &stream)))
        _com_issue_error(E_OUTOFMEMORY);
    stream->Write(bytes.data(), ULONG(bytes.size()), nullptr);
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(stream));
    if (!bitmap || bitmap->GetLastStatus() != Gdiplus::Ok || bitmap->GetWidth() == 0)
        _com_issue_error(E_FAIL);
    return bitmap;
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
    SetErrorInfo(0, nullptr); // what an earlier call left describes nothing of this one
    CComPtr<IDispatch> application;
    const HRESULT hr = Word::CreateWordInstance(&application, 1);
    if (FAILED(hr) || !application)
        RaiseDescribed(FAILED(hr) ? hr : E_POINTER, "The word processor cannot be started (Word::CreateWordInstance)");
    return FindWordReportFactory(application);
}

CRefcountPtr<IReportFactory> FindWordReportFactory(IDispatch* application)
{
    if (!application)
        _com_issue_error(E_POINTER);
    CComPtr<IDispatch> addIns = Get(application, word::dispid::AppCOMAddIns);
    CComPtr<IDispatch> addIn = FindAddinEntry(addIns);
    if (!addIn)
    {
        // Listed for the word processor but not installed yet: the add-in's module registers
        // itself the first time a report needs it, and the running word processor learns of it.
        if (IsAddinListedForWord() && !IsAddinModuleRegistered())
            RegisterAddinModule();
        com::InvokeByDispid(addIns, word::dispid::AddInsUpdate, DISPATCH_METHOD, nullptr, 0, nullptr);
        SetErrorInfo(0, nullptr);
        addIn = FindAddinEntry(addIns);
        if (!addIn)
            RaiseDescribed(DISP_E_BADINDEX, "The word processor lists no report add-in \"SkandorAddin.WordConnect\" "
                                            "(Application.COMAddIns.Item)");
    }
    VARIANT connected;
    VariantInit(&connected);
    if (SUCCEEDED(
            com::InvokeByDispid(addIn, word::dispid::AddInConnect, DISPATCH_PROPERTYGET, nullptr, 0, &connected)) &&
        connected.vt == VT_BOOL && connected.boolVal == VARIANT_FALSE)
    {
        VARIANT on;
        VariantInit(&on);
        on.vt = VT_BOOL;
        on.boolVal = VARIANT_TRUE;
        const HRESULT connect =
            com::InvokeByDispid(addIn, word::dispid::AddInConnect, DISPATCH_PROPERTYPUT, &on, 1, nullptr);
        if (FAILED(connect))
            RaiseDescribed(connect,
                           "The report add-in SkandorAddin.WordConnect cannot be connected (COMAddIn.Connect)");
    }
    VariantClear(&connected);
    CComPtr<IDispatch> object = Get(addIn, word::dispid::AddInObject);
    CRefcountPtr<IReportFactory> factory;
    if (!IReportFactory::FromComStub(object, factory))
        RaiseDescribed(E_NOINTERFACE, "The report add-in hands out no report factory (COMAddIn.Object)");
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
    {
        try
        {
            m_factory = CWordReportServer::Instance().GetFactory();
        }
        catch (const _com_error& error)
        {
            RaiseCallError(error, "CWordReportServer::GetFactory");
        }
    }
    m_editor = nullptr;
    m_reportName = reportTemplate->GetName();
    CRefcountPtr<IReportFileCreator> creator;
    try
    {
        m_factory->CreateFileCreator(provider, reportTemplate->GetPath(), creator);
    }
    catch (const _com_error& error)
    {
        RaiseCallError(error, "IReportFactory::CreateFileCreator");
    }
    if (!creator)
        _com_issue_error(E_FAIL);
    m_creator = creator;
}

void CReportMaker::AddFrame(const std::vector<CString>& imageKeys, IReportFrameData* frameData, int)
{
    if (!m_creator)
        _com_issue_error(E_FAIL);
    try
    {
        m_creator->AddFrame(imageKeys, frameData);
    }
    catch (const _com_error& error)
    {
        RaiseCallError(error, "IReportFileCreator::AddFrame");
    }
}

void CReportMaker::FinishReportAndEdit()
{
    if (!m_creator)
        _com_issue_error(E_FAIL);
    CRefcountPtr<IReportEditor> editor;
    try
    {
        m_creator->Finish(editor);
    }
    catch (const _com_error& error)
    {
        RaiseCallError(error, "IReportFileCreator::Finish");
    }
    m_creator = nullptr;
    m_editor = editor;
    m_savedPath.Empty();
    if (!m_editor)
        return;
    CWordReportServer& server = CWordReportServer::Instance();
    const CString folder = server.GetReportsFolder();
    // Why the folder could not be made, in the system's own words.
    int folderError = 0;
    CString path;
    if (folder.IsEmpty())
        folderError = ENOENT;
    else if (!win::CreateFolderTree(folder))
        folderError = errno;
    else
        path = FreeReportPath(folder, m_reportName);
    try
    {
        if (path.IsEmpty())
            _com_issue_error(com::HResultFromErrno(folderError ? folderError : EEXIST));
        m_editor->Save(path);
    }
    catch (const _com_error& error)
    {
        // The report could not be kept: it is closed rather than left half saved.
        CRefcountPtr<IReportEditor> failed = m_editor;
        m_editor = nullptr;
        try
        {
            failed->Close(true);
        }
        catch (const _com_error&)
        {
        }
        // The user learns where it could not be saved and why: the error's code gives the system's
        // reason, and the word processor's own words follow where they say more.
        CString text = folderError      ? "The report cannot be saved: the folder \"" + folder + "\" cannot be made"
                       : path.IsEmpty() ? "The report cannot be saved in the folder \"" + folder + "\""
                                        : "The report cannot be saved as \"" + path + "\"";
        const CString words = SaveFailureWords(error, path);
        if (!words.IsEmpty())
            text += ": " + words;
        com::ReportError(error.Error(), text, CString("quarnet report logic"));
        _com_issue_errorex(error.Error(), nullptr, IID_NULL);
    }
    m_savedPath = path;
    m_editor->SetVisible(true);
    server.OpenDocument(path);
}

void CReportMaker::AbortReport()
{
    if (!m_creator)
        return;
    CRefcountPtr<IReportFileCreator> creator = m_creator;
    m_creator = nullptr;
    try
    {
        creator->Abort();
    }
    catch (const _com_error& error)
    {
        RaiseCallError(error, "IReportFileCreator::Abort");
    }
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
        try
        {
            maker->AbortReport();
        }
        catch (const _com_error&)
        {
            // the half-made report is gone with its word processor
        }
        // The error's text, then what its error object says failed.
        CString text = TranslateText("QV001207", "Report server error has happened.");
        text += "\n";
        text += error.ErrorMessage();
        const _bstr_t description = error.Description();
        if (description.length() > 0)
            text += CString("\n\n") + static_cast<const char*>(description);
        AfxMessageBox(text, MB_OK | MB_ICONERROR);
        return 0;
    }
}
} // namespace quarnet
