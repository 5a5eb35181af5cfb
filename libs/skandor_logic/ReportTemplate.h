#pragma once
// A report template chosen by a host program, and the report run through the word processor's
// report add-in: the maker starts a report generation from the template with the host's
// provider, adds one frame after the other and finishes (the report opens for editing) or
// aborts. A static report task is a list of frames made in advance, run by the generator.

#include "basalt/RefCount.h"
#include "skandor_logic/ReportFactory.h"
#include "skandor_logic/WordPreviewWriter.h"
#include "win/String.h"

#include <memory>
#include <vector>

class CWnd;
namespace Gdiplus
{
class Bitmap;
}

namespace quarnet
{
class IReportDataProvider;
class IReportFrameData;

class CReportTemplate : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The template of the file, with the information it carries about its frame sections. Raises
    // a COM error for a file that cannot be read (STG_E_FILENOTFOUND) or is no document package
    // (STG_E_INVALIDHEADER).
    static CRefcountPtr<CReportTemplate> CreateObject(const CString& path);

    const CString& GetPath() const { return m_path; }
    // The file the template lives in (the same as GetPath).
    CString GetSystemPath() const { return m_path; }
    // The name the user knows it by: the file name without folder and extension.
    CString GetName() const;
    // The picture of the first page the package carries (its thumbnail part), read anew on each
    // call. Raises STG_E_FILENOTFOUND for a file gone, STG_E_INVALIDHEADER for no package and
    // E_FAIL for a package without a thumbnail or with one that cannot be decoded.
    std::unique_ptr<Gdiplus::Bitmap> GetPreview() const;
    // Empty when the template carries no information (it was never saved by the add-in).
    const ReportTemplateInfo& GetInfo() const { return m_info; }

private:
    explicit CReportTemplate(const CString& path) : m_path(path) {}
    CString m_path;
    ReportTemplateInfo m_info;
};

// The number of infrared images one frame of the template holds: the most any of its frame
// sections holds, at least 1.
int GetIRImagesCountPerReportFrame(const CReportTemplate* reportTemplate);

// The report factory of the running word processor's report add-in (found in its add-in
// collection as "SkandorAddin.WordConnect"). Raises a COM error when there is no word processor
// or no connected add-in.
CRefcountPtr<IReportFactory> FindWordReportFactory();
// The same in the given word processor application, of this process or of another one.
CRefcountPtr<IReportFactory> FindWordReportFactory(IDispatch* application);

class CReportMaker : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // factory: the add-in's factory to use (null: the report server's).
    explicit CReportMaker(IReportFactory* factory = nullptr) : m_factory(factory) {}
    // Aborts a report still being made.
    ~CReportMaker() override;

    // Raises the add-in's COM errors; a report already started is aborted first.
    void StartReport(const CReportTemplate* reportTemplate, IReportDataProvider* provider);
    // One frame: the image keys (one per infrared image) and their data. flags: 1 (reserved).
    // Raises E_FAIL when no report is being made.
    void AddFrame(const std::vector<CString>& imageKeys, IReportFrameData* frameData, int flags);
    // The report is saved as a .docx into the report server's reports folder (the user's
    // documents) and handed to the server's opener for editing; the maker keeps its editor. When it
    // cannot be saved the report is closed and the COM error raised (no report is left behind).
    void FinishReportAndEdit();
    // Where the last finished report was saved (empty before one was).
    const CString& GetSavedPath() const { return m_savedPath; }
    // Closes the half-made report; nothing when none is being made.
    void AbortReport();
    bool IsStarted() const { return m_creator != nullptr; }
    IReportEditor* GetEditor() const { return m_editor; }

private:
    CRefcountPtr<IReportFactory> m_factory;
    CRefcountPtr<IReportFileCreator> m_creator;
    CRefcountPtr<IReportEditor> m_editor;
    CString m_reportName;
    CString m_savedPath;
};

// A report frame of a static task: its image keys (one per infrared image).
class IReportTaskFrame : public virtual IRefCounterBase
{
public:
    virtual std::vector<CString> GetImageKeys() = 0;
    // The frame's own data; 0 when the frame has none of its own and the provider is asked for the
    // data of its first image key.
    virtual int GetFrameData(CRefcountPtr<IReportFrameData>& /*out*/) { return 0; }
    // The frame's name as the report lists it.
    virtual CString GetFrameName() { return CString(); }
};

class CStaticReportTask : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static CRefcountPtr<CStaticReportTask> Create(CReportTemplate* reportTemplate, IReportDataProvider* provider);
    void AddFrame(IReportTaskFrame* frame);

    CReportTemplate* GetTemplate() const { return m_template; }
    IReportDataProvider* GetProvider() const { return m_provider; }
    const std::vector<CRefcountPtr<IReportTaskFrame>>& GetFrames() const { return m_frames; }

private:
    CStaticReportTask() = default;
    CRefcountPtr<CReportTemplate> m_template;
    CRefcountPtr<IReportDataProvider> m_provider;
    std::vector<CRefcountPtr<IReportTaskFrame>> m_frames;
};

class CDialogReportGenerator
{
public:
    // Runs the task: a report with one frame per task frame whose data the provider delivers (the
    // data of its first image key), finished for editing. 1 when a report was finished; 0 when
    // the task has no frame or a COM error stopped the run (the half-made report is aborted and
    // the error shown in the report error dialog). rect and parent place the dialog; a factory
    // may be given for the run (null: the running word processor's).
    static int CreateReport(CStaticReportTask* task, const RECT& rect, CWnd* parent, IReportFactory* factory = nullptr);
};
} // namespace quarnet
