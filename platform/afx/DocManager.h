#pragma once
// CDocManager: the application's document templates, and the file commands that pick among them
// (new, open, close all, save all).

#include "win/String.h"
#include "win/Types.h"

#include <vector>

class CDocTemplate;
class CDocument;
struct __POSITION;
typedef __POSITION* POSITION;

class CDocManager
{
public:
    CDocManager() = default;
    virtual ~CDocManager(); // deletes the templates it holds (those with m_bAutoDelete)
    CDocManager(const CDocManager&) = delete;
    CDocManager& operator=(const CDocManager&) = delete;

    virtual void AddDocTemplate(CDocTemplate* pTemplate);
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    int GetDocumentCount();

    virtual BOOL SaveAllModified();
    virtual void CloseAllDocuments(BOOL bEndSession);
    // The template that suits the file best opens it; a file that is open already gets its frame activated.
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName, BOOL bAddToMRU = TRUE);
    // A new untitled document of the first template.
    virtual void OnFileNew();
    // The file dialog (through the modal hook) with the templates' filters, then OpenDocumentFile.
    virtual void OnFileOpen();
    // The file dialog for opening or saving; FALSE when cancelled.
    virtual BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                                  CDocTemplate* pTemplate);

private:
    std::vector<CDocTemplate*> m_templateList;
};
