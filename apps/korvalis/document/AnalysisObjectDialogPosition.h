#pragma once
// Places a dialog beside an analysis object (or beside the image without one) in a document's
// view, so that the dialog does not cover what it edits; centred when there is no view.

#include "basalt/DialogPosition.h"

namespace quarnet
{
class AnaObject;
class ThermoDoc;

class AnalysisObjectDialogPosition : public IDialogPosition
{
public:
    AnalysisObjectDialogPosition(ThermoDoc* document, AnaObject* object) : m_document(document), m_object(object) {}
    void PlaceDialog(CWnd* dialog) override;

private:
    ThermoDoc* m_document;
    AnaObject* m_object;
};
} // namespace quarnet
