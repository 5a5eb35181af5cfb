#pragma once
// The add-in's own interface of a report clipart, reached through the control's
// IComReportClipart::GetNativeClipartInterface. It is no COM interface: only the add-in calls it,
// and its count never destroys the control (the word processor holds the control).

#include "basalt/RefCount.h"
#include "win/String.h"

struct IStream;

namespace quarnet
{
class CNotationsTableData;
class CReportClipartTraits;
class CReportFieldValueCollection;

class IComNativeReportClipart
{
public:
    virtual long AddRef() = 0;
    virtual long Release() = 0;
    virtual unsigned long GetVersion() = 0;
    // Borrowed: valid while the control lives and its traits are not replaced.
    virtual CReportClipartTraits* GetTraits() = 0;
    // Marks the control dirty and tells its container the data changed.
    virtual void SetTraits(const CReportClipartTraits& traits) = 0;
    virtual bool HasFrame() = 0;
    virtual CString GetFrameId() = 0;
    virtual int GetIndex() = 0;
    // The frame and its picture (width and height in screen pixels; the stream may be null). A
    // picture that cannot be read raises E_FAIL and leaves the control unchanged.
    virtual void SetFrame(const CString& frameId, int index, int width, int height, ::IStream* image) = 0;
    // Empties the clipart: frame, picture, values and editor data; traits, extent and version stay.
    virtual void Clear() = 0;
    // Neither marks the control dirty.
    virtual void SetFieldValues(CReportFieldValueCollection* values) = 0;
    virtual bool GetFieldValues(CRefcountPtr<CReportFieldValueCollection>& values) = 0;
    virtual void SetNotationsTableData(CNotationsTableData* data) = 0;
    virtual bool GetNotationsTableData(CRefcountPtr<CNotationsTableData>& data) = 0;
    // Marks the control dirty.
    virtual void SetEditorData(const CString& data) = 0;
    virtual CString GetEditorData() = 0;

protected:
    ~IComNativeReportClipart() = default;
};
} // namespace quarnet
