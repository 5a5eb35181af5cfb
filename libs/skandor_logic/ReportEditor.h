#pragma once
// What a host program holds of a report document open in the word processor: the editor through
// which it shows, saves and closes the document, the sink through which it hears that the user
// closed it, and the editors' list of host sinks.

#include "basalt/RefCount.h"
#include "win/String.h"
#include "win/Types.h"

#include <map>

namespace quarnet
{
class IReportEditor;

class IReportEditorEventSink : public virtual IRefCounterBase
{
public:
    // The user is closing the document in the word processor.
    virtual void OnBeforeEditorClose(IReportEditor* editor) = 0;
    // The document has gone (told at the word processor's next document change).
    virtual void OnAfterEditorClose(IReportEditor* editor) = 0;
};

class IReportEditor : public virtual IRefCounterBase
{
public:
    virtual bool IsVisible() = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual HWND GetWindowHandle() = 0;
    // A path with an extension lets the word processor choose the format from it; without one the
    // document's own format is used.
    virtual void Save(const CString& path) = 0;
    // noPrompt: close without saving and without asking; else the user is asked about changes.
    virtual void Close(bool noPrompt) = 0;
    virtual void AddEventSink(IReportEditorEventSink* sink, DWORD& cookie) = 0;
    virtual void RemoveEventSink(DWORD cookie) = 0;
};

// The host sinks of one editor by cookie (one reference each). Every added sink hears each event
// once; a sink may remove itself (or another) while an event goes round.
class CReportEditorEventSinkManager : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // A null sink gets no cookie (0) and is not kept.
    void AddEventSink(IReportEditorEventSink* sink, DWORD& cookie);
    // False for a cookie that is not (or no longer) kept.
    bool RemoveEventSink(DWORD cookie);
    size_t GetSinkCount() const { return m_sinks.size(); }

    void FireBeforeEditorClose(IReportEditor* editor);
    void FireAfterEditorClose(IReportEditor* editor);

private:
    template <class Call> void Fire(Call&& call);

    std::map<DWORD, CRefcountPtr<IReportEditorEventSink>> m_sinks;
    DWORD m_nextCookie = 1;
};
} // namespace quarnet
