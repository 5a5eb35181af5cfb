#pragma once
// What a program implements for the report logic: its data provider (names, schemes, frame data,
// frame editing, settings and about boxes), the data of one report frame, and its frame editor,
// with the records the logic hands to them.

#include "basalt/RefCount.h"
#include "skandor_logic/ReportClipartScheme.h"
#include "skandor_logic/ReportFieldScheme.h"
#include "skandor_logic/ReportFieldValues.h"
#include "win/String.h"
#include "win/Types.h"

class CWnd;
struct IStream;

namespace quarnet
{

class CReportFrameDataImageParams
{
public:
    struct Traits
    {
        CString clipartId;
        DWORD options = 0;
        DWORD allowedOptions = 0;
        int infraredImageIndex = 0;
    };
    CReportFrameDataImageParams(const Traits& traits, int objectIndex, SIZE pictureSize)
        : m_traits(traits), m_objectIndex(objectIndex), m_size(pictureSize)
    {
    }
    const Traits& GetTraits() const { return m_traits; }
    int GetObjectIndex() const { return m_objectIndex; }
    SIZE GetPictureSize() const { return m_size; }
    // The frame editor's text kept with the picture's place, handed back with every request.
    const CString& GetEditorData() const { return m_editorData; }
    void SetEditorData(const CString& data) { m_editorData = data; }

private:
    Traits m_traits;
    int m_objectIndex;
    SIZE m_size;
    CString m_editorData;
};

class IReportFrameData : public virtual IRefCounterBase
{
public:
    // Draws the picture into the stream; nonzero when there is one.
    virtual int GetImage(const CReportFrameDataImageParams& params, ::IStream* stream) = 0;
    virtual void GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& out) = 0;
    virtual void GetNotationsTableData(CRefcountPtr<CNotationsTableData>& out) = 0;
};

// What the logic hands a frame editor at its start, and what the editor hands back.
class CReportFrameEditorStartupInfo
{
public:
    explicit CReportFrameEditorStartupInfo(const CString& imageKey) : m_imageKey(imageKey) {}
    const CString& GetImageKey() const { return m_imageKey; }

    // The clipart whose image is edited, when the editor was started on one: its id, its index,
    // its traits (image index 0), its editor data, whether it lies in a template, and where it
    // stands on the screen.
    struct Clipart
    {
        CString id;
        int index = 0;
        CRefcountPtr<CReportClipartTraits> traits;
        CString editorData;
        bool isTemplate = false;
        RECT screenRect{};
    };
    void SetClipart(const Clipart& clipart)
    {
        m_clipart = clipart;
        m_hasClipart = true;
    }
    // Null when the editor was started for a section's image alone.
    const Clipart* GetClipart() const { return m_hasClipart ? &m_clipart : nullptr; }

private:
    CString m_imageKey;
    Clipart m_clipart;
    bool m_hasClipart = false;
};

class CReportFrameEditorResultInfo
{
public:
    CReportFrameEditorResultInfo(const CString& imageKey, const CString& text) : m_imageKey(imageKey), m_text(text) {}
    const CString& GetImageKey() const { return m_imageKey; }
    const CString& GetText() const { return m_text; }

private:
    CString m_imageKey;
    CString m_text;
};

class IReportFrameEditorFeedback : public virtual IRefCounterBase
{
public:
    virtual void Apply(const CReportFrameEditorResultInfo& result) = 0;
    virtual void Cancel() = 0;
    virtual void ActivateWindow() = 0;
};

class IReportFrameEditor : public virtual IRefCounterBase
{
public:
    virtual void Stop() = 0;
};

class IReportDataProvider : public virtual IRefCounterBase
{
public:
    virtual CString GetId() = 0;
    virtual CString GetDisplayName() = 0;
    virtual CString GetHomePage() = 0;
    virtual int ShowSettings(CWnd* parent) = 0;
    virtual int ShowAbout(CWnd* parent) = 0;
    virtual void GetPolicyScheme(CRefcountPtr<CReportPolicyScheme>& out) = 0;
    virtual void GetClipartScheme(CRefcountPtr<CReportClipartScheme>& out) = 0;
    virtual void GetGlobalFieldScheme(CRefcountPtr<CReportFieldScheme>& out) = 0;
    virtual int GetNotationFieldScheme(const CString& imagePath, CRefcountPtr<CReportFieldScheme>& out) = 0;
    virtual int SelectNotationFieldScheme(CWnd* parent, CRefcountPtr<CReportFieldScheme>& out) = 0;
    virtual void StartFrameEditor(const CReportFrameEditorStartupInfo& startup, IReportFrameEditorFeedback* feedback,
                                  CRefcountPtr<IReportFrameEditor>& out) = 0;
    virtual int GetFrameData(const CString& imageKey, CRefcountPtr<IReportFrameData>& out) = 0;
};
} // namespace quarnet
