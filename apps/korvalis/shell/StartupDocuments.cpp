/*
 * Supplies the run-time class data through which the framework creates these objects.
 */
#include "korvalis/shell/StartupDocuments.h"

namespace quarnet
{
IMPLEMENT_DYNCREATE(CStartupDocument, CDocument)
IMPLEMENT_DYNCREATE(CStartupChildFrame, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CStartupView, CView)
} // namespace quarnet
