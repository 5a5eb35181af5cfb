#include "korvalis/document/ImageWorkflow.h"

#include "basalt/TranslatorCSV.h"
#include "kalo/core/PreloadImage.h"
#include "korvalis/automation/ProjectManager.h"
#include "korvalis/document/ImageSequence.h"
#include "korvalis/document/ThermoDoc.h"

#include <sys/stat.h>

namespace quarnet
{
namespace
{
bool FileExists(const CString& path)
{
    struct stat info{};
    return !path.IsEmpty() && ::stat(path.GetString(), &info) == 0 && S_ISREG(info.st_mode);
}

int LastSeparator(const CString& path)
{
    return std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
}
} // namespace

void ImageWorkflow::OnFirstFrame(ThermoDoc*) {}
void ImageWorkflow::OnRestart(ThermoDoc*) {}
void ImageWorkflow::OnEnterFrame(ThermoDoc*, CPreloadImage*, int) {}
void ImageWorkflow::OnLeaveFrame(ThermoDoc*, CPreloadImage*) {}
bool ImageWorkflow::IsModified(ThermoDoc* document)
{
    return GetType() != 2 && document && document->IsModified();
}
bool ImageWorkflow::SaveChanges(ThermoDoc*, CWnd*, int)
{
    return true;
}
void ImageWorkflow::OnSavedAs(ThermoDoc*, const CString&) {}

bool ImageWorkflow::AcceptsAllImages(const PreloadImageVector& images) const
{
    for (const auto& image : images)
        if (!AcceptsImage(image))
            return false;
    return true;
}

void SequenceWorkflow::OnFirstFrame(ThermoDoc* document)
{
    if (document)
        document->SetModifiedFlag(FALSE);
}

bool SingleFrameWorkflow::AcceptsImage(const CPreloadImage* image) const
{
    if (!image)
        return false;
    const CString id = const_cast<CPreloadImage*>(image)->GetPreImageClassId();
    return id == CPreSingleImage::PreImageClassId() || id == CPreStreamImage::PreImageClassId();
}

WorkflowRegistry::WorkflowRegistry()
{
    m_workflows.emplace_back(new SingleFrameWorkflow());
    m_workflows.emplace_back(new SequenceWorkflow());
}

WorkflowRegistry& WorkflowRegistry::Instance()
{
    static auto* registry = new WorkflowRegistry();
    return *registry;
}

ImageWorkflow* WorkflowRegistry::Get(int type) const
{
    if (type < 0 || type >= static_cast<int>(m_workflows.size()))
        return nullptr;
    return m_workflows[static_cast<size_t>(type)];
}

CRefcountPtr<ImageWorkflow> WorkflowRegistry::Choose(const PreloadImageVector& images, int kind) const
{
    if (kind >= 0 && kind < 2 && m_workflows[static_cast<size_t>(kind)]->AcceptsAllImages(images))
        return m_workflows[static_cast<size_t>(kind)];
    for (const auto& workflow : m_workflows)
        if (workflow->AcceptsAllImages(images))
            return workflow;
    return nullptr;
}

bool ImageRequiresSequence(CPreloadImage* image)
{
    if (!image)
        return false;
    const CString id = image->GetPreImageClassId();
    return id != CPreSingleImage::PreImageClassId() && id != CPreStreamImage::PreImageClassId() && id != "memory";
}

bool ImageHasAttachments(CPreloadImage* image)
{
    return image && image->HasAnnex();
}

CString WorkflowKindText(int type)
{
    if (type == 0)
        return TranslateText("QV001794", "Individual Frames");
    if (type == 1)
        return TranslateText("M0068", "Sequence");
    return CString();
}

bool GetCollectionFilePath(ThermoDoc* document, CString* path)
{
    if (!document || !path)
        return false;
    ImageSequence* set = document->GetImageSequence();
    if (set->IsFileBased())
    {
        const CString source = set->GetSourcePath();
        if (source.IsEmpty())
            return false;
        const int slash = LastSeparator(source);
        const CString folder = slash < 0 ? CString() : source.Left(slash + 1);
        const CString candidate = folder + ".cltsq";
        if (FileExists(candidate))
        {
            *path = candidate;
            return true;
        }
        const int dot = source.ReverseFind('.');
        const CString stem = dot > slash ? source.Left(dot) : source;
        *path = stem + ".cltsq";
        return true;
    }
    ProjectManager& projects = ProjectManager::Instance();
    *path = projects.GetProjectPath(projects.GetProjectName());
    const int slash = LastSeparator(*path);
    const int dot = path->ReverseFind('.');
    if (dot > slash)
        *path = path->Left(dot);
    *path += ".clt";
    return true;
}
} // namespace quarnet
