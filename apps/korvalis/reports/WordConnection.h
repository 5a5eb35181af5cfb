#pragma once
// The program's one connection to the word processor: its application and a hidden scratch
// document, into which the multi-export pane pastes pictures one by one and from which it cuts them
// all to the clipboard at once. The connection is made on first use and kept until program exit,
// when the scratch document is closed without saving and the application quits without saving.
//
// One program-wide flag says whether the word processor was found usable: 1 at start, set by
// every Open that got as far as asking. The multi-export command and pane are enabled by it.

#include "win/Types.h"

struct IDispatch;

namespace quarnet
{
class WordConnection
{
public:
    // How the application is had: Word::CreateWordInstance by default.
    using InstanceMaker = HRESULT (*)(IDispatch** application, int flags);

    WordConnection() = default;
    // Releases the document and the application.
    ~WordConnection();
    WordConnection(const WordConnection&) = delete;
    WordConnection& operator=(const WordConnection&) = delete;

    // Makes sure the application and the scratch document exist: 1 when both do and the version
    // is known, else 0. A COM error answers 0 and leaves the usable flag as it was.
    int Open();
    // Pastes the clipboard at the word processor's selection; 0 when it cannot be opened or the
    // paste fails.
    int PasteClipboard();
    // Cuts every picture of the scratch document to the clipboard. After version 8, inline
    // pictures are made floating shapes 100 points from the left margin first.
    void MoveShapesToClipboard();
    // Closes the scratch document without saving and lets go of it.
    void CloseDocument();
    // Tells a held application to quit without saving changes.
    void Quit();

    IDispatch* GetApplication() const { return m_application; }
    IDispatch* GetDocument() const { return m_document; }
    int GetVersion() const { return m_version; }

    // Puts another maker in place (null: the default); answers the previous one.
    static InstanceMaker SetInstanceMaker(InstanceMaker maker);

private:
    int Answer();
    void ReleaseAll();

    IDispatch* m_application = nullptr;
    IDispatch* m_document = nullptr;
    int m_version = 0;
};

// The program-wide word-processor-usable flag.
int IsWordProcessorUsable();
void SetWordProcessorUsable(int usable);
} // namespace quarnet
