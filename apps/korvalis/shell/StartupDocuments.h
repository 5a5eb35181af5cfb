#pragma once
// The document, frame and view classes the program's three document templates are made of until
// the thermogram document (template 101) and the subtraction (149) and composition (150) documents
// exist: empty ones, so the templates, their resources and their order are in place.

#include "afx/Document.h"
#include "afx/MDIChildWnd.h"
#include "afx/View.h"

namespace quarnet
{
class CStartupDocument : public CDocument
{
    DECLARE_DYNCREATE(CStartupDocument)
};

class CStartupChildFrame : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CStartupChildFrame)
};

class CStartupView : public CView
{
    DECLARE_DYNCREATE(CStartupView)
public:
    void OnDraw(CDC*) override {}
};
} // namespace quarnet
