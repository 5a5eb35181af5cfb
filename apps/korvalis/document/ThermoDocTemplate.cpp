/*
 * Reuses what already exists: a document or frame that is there is handed back, and the MFC base
 * class builds a new one when there is none.
 */
#include "korvalis/document/ThermoDocTemplate.h"

#include "afx/FrameWnd.h"
#include "korvalis/document/ThermoDoc.h"
#include "korvalis/document/ThermoView.h"

namespace quarnet
{
ThermoDocTemplate::ThermoDocTemplate(CRuntimeClass* frameClass)
    : CMultiDocTemplate(101, RUNTIME_CLASS(ThermoDoc), frameClass, RUNTIME_CLASS(ThermoView))
{
}

CDocument* ThermoDocTemplate::CreateNewDocument()
{
    if (ThermoDoc* last = ThermoDoc::GetLastCreated())
        return last;
    return CMultiDocTemplate::CreateNewDocument();
}

CFrameWnd* ThermoDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther)
{
    // A document of another class, or one without a frame yet, falls through to the base class.
    if (auto* document = dynamic_cast<ThermoDoc*>(pDoc))
        if (CFrameWnd* frame = document->GetFrame())
            return frame;
    return CMultiDocTemplate::CreateNewFrame(pDoc, pOther);
}
} // namespace quarnet
