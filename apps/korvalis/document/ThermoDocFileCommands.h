#pragma once
// The file commands of the thermogram document: save, save as, close and the analysis collection
// files. Built on the stack wherever a command needs it; all operations give true on success.

#include "win/String.h"

class CFrameWnd;

namespace quarnet
{
class ThermoDoc;

// Implemented by the thermogram frame: sends itself WM_CLOSE with its close-without-saving flag
// cleared or set. A frame without it is sent WM_CLOSE.
class IThermoFrameCloseRequest
{
public:
    virtual ~IThermoFrameCloseRequest() = default;
    virtual void RequestClose() = 0;
    virtual void RequestCloseWithoutSaving() = 0;
};

class ThermoDocFileCommands
{
public:
    // Without a frame the document's own frame is used.
    ThermoDocFileCommands(ThermoDoc* document, CFrameWnd* frame = nullptr);

    bool AskSaveAsPath(CString& path);
    bool SaveAs();
    bool SaveModified();
    bool SaveAllWithoutPrompt();
    // Closes the document's frame (asking to save); true when no document exists afterwards.
    bool Close();
    bool CloseWithoutSaving();
    bool OpenCollection();
    bool LoadCollectionFile(const CString& path);
    bool SaveCollectionAs();

    // The filters of the collection dialogs.
    static CString OpenCollectionFilter();
    static CString SaveCollectionFilter();

private:
    bool CloseFrame(bool withoutSaving);

    ThermoDoc* m_document;
    CFrameWnd* m_frame;
};
} // namespace quarnet
