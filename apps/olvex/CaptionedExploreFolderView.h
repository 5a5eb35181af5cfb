#pragma once
// A file pane of the data organiser view: the organiser's folder view under a caption that names
// the folder and, when the pane is filtered, the filter ("Plant A (infrared images)").

#include "basalt/CaptionedChildWnd.h"
#include "olvex/ExploreFolderView.h"

namespace quarnet
{
class IOvBrowser;

class CCaptionedExploreFolderView : public CCaptionedChildWnd
{
public:
    CCaptionedExploreFolderView(IOvBrowser* browser, const CString& name);

    using CCaptionedChildWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    CExploreFolderView& GetFolderView() { return m_view; }
    void SetFolderCaption(const CString& text) { m_folderCaption = text; }
    void SetFilterCaption(const CString& text) { m_filterCaption = text; }
    // The caption from the folder caption and, when there is one, the filter caption in brackets.
    void RecomposeCaption();

private:
    CExploreFolderView m_view;
    CString m_folderCaption, m_filterCaption;
};
} // namespace quarnet
