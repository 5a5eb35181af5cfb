#pragma once
// A whole report generated in the word processor on behalf of a host program: made from a
// template, one report frame added after the other with its data, then finished (the document is
// handed to an editor) or aborted (the half-made document is closed).

#include "basalt/RefCount.h"
#include "skandor_logic/ReportEditor.h"
#include "win/String.h"
#include "win/Types.h"

#include <vector>

namespace quarnet
{
class IReportFrameData;

// One report frame: the frame id of each of its infrared images, by image index.
using ReportFrameIds = std::vector<CString>;

class IReportFileCreator : public virtual IRefCounterBase
{
public:
    virtual bool IsVisible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual HWND GetWindowHandle() = 0;
    virtual void AddFrame(const ReportFrameIds& frame, IReportFrameData* frameData) = 0;
    virtual void Finish(CRefcountPtr<IReportEditor>& editor) = 0;
    virtual void Abort() = 0;
};
} // namespace quarnet
