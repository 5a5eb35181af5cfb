#pragma once
// How an image set is analysed: as one sequence with one analysis collection for all frames, or as
// individual frames each with its own collection. A workflow holds no data of its own; one shared
// instance of each kind serves every document. An empty image set has the null workflow.

#include "basalt/RefCount.h"
#include "win/String.h"

#include <vector>

class CWnd;

namespace quarnet
{
class CPreloadImage;
class ThermoDoc;

using PreloadImageVector = std::vector<CRefcountPtr<CPreloadImage>>;

class ImageWorkflow : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // 0 single frames, 1 sequence, 2 none.
    virtual int GetType() const = 0;
    virtual bool IsTimeSequence() const = 0;
    virtual bool AcceptsImage(const CPreloadImage* image) const = 0;
    virtual void OnFirstFrame(ThermoDoc* document);
    virtual void OnRestart(ThermoDoc* document);
    virtual void OnEnterFrame(ThermoDoc* document, CPreloadImage* frame, int quiet);
    virtual void OnLeaveFrame(ThermoDoc* document, CPreloadImage* frame);
    virtual bool IsModified(ThermoDoc* document);
    // False when the user cancelled or saving failed.
    virtual bool SaveChanges(ThermoDoc* document, CWnd* parent, int prompt);
    virtual void OnSavedAs(ThermoDoc* document, const CString& newPath);

    bool AcceptsAllImages(const PreloadImageVector& images) const;
};

class NullWorkflow : public ImageWorkflow
{
public:
    int GetType() const override { return 2; }
    bool IsTimeSequence() const override { return true; }
    bool AcceptsImage(const CPreloadImage*) const override { return false; }
};

class SequenceWorkflow : public ImageWorkflow
{
public:
    int GetType() const override { return 1; }
    bool IsTimeSequence() const override { return true; }
    bool AcceptsImage(const CPreloadImage* image) const override { return image != nullptr; }
    void OnFirstFrame(ThermoDoc* document) override;
    void OnEnterFrame(ThermoDoc* document, CPreloadImage* frame, int quiet) override;
    bool IsModified(ThermoDoc* document) override;
    bool SaveChanges(ThermoDoc* document, CWnd* parent, int prompt) override;
};

class SingleFrameWorkflow : public ImageWorkflow
{
public:
    int GetType() const override { return 0; }
    bool IsTimeSequence() const override { return false; }
    // Only single image files and stream images carry a collection of their own.
    bool AcceptsImage(const CPreloadImage* image) const override;
    void OnEnterFrame(ThermoDoc* document, CPreloadImage* frame, int quiet) override;
    void OnLeaveFrame(ThermoDoc* document, CPreloadImage* frame) override;
    bool IsModified(ThermoDoc* document) override;
    bool SaveChanges(ThermoDoc* document, CWnd* parent, int prompt) override;
    void OnSavedAs(ThermoDoc* document, const CString& newPath) override;
};

// Buttons of the question that saves the collections of several frames.
inline constexpr UINT kYesForAllButton = 30;
inline constexpr UINT kNoForAllButton = 31;

// The method dialog (resource 389): choice 0 individual images (radio 689), 1 sequence (690).
class WorkflowTypeDialog;
// Shows the dialog with the choice pre-selected; IDOK with the choice read back, else IDCANCEL.
INT_PTR ShowWorkflowTypeDialog(int& choice);

// The two shared workflows; the position of each equals its type.
class WorkflowRegistry
{
public:
    static WorkflowRegistry& Instance();
    // The workflow of the kind when it takes every image, else the first that does, else null.
    CRefcountPtr<ImageWorkflow> Choose(const PreloadImageVector& images, int kind) const;
    ImageWorkflow* Get(int type) const;

private:
    WorkflowRegistry();
    std::vector<CRefcountPtr<ImageWorkflow>> m_workflows;
};

// Whether an image needs the sequence analysis (a frame of a sequence file) or carries attachments.
bool ImageRequiresSequence(CPreloadImage* image);
bool ImageHasAttachments(CPreloadImage* image);

// Settles the analysis method for freshly opened images; asks with the method dialog when the
// images do not decide it. False when the dialog was closed without OK.
bool ChooseWorkflowKind(const PreloadImageVector& images, int* kind);

// The translated name of a workflow type for the status bar; empty for the null workflow.
CString WorkflowKindText(int type);

// Where the sequence's own collection is written: beside the source with the extension "cltsq",
// or the acquisition project's collection; false when there is no such place.
bool GetCollectionFilePath(ThermoDoc* document, CString* path);
// The existing collection file a sequence starts from: its own, else the one its folder holds for
// every sequence in it (read only); false when there is none.
bool FindCollectionFileToRead(ThermoDoc* document, CString* path);

} // namespace quarnet
