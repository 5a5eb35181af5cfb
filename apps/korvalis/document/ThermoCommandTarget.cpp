#include "korvalis/document/ThermoCommandTarget.h"

#include "afx/View.h"
#include "afx/WinApp.h"
#include "korvalis/document/ThermoDoc.h"

namespace quarnet
{
namespace
{
constexpr const char* kLastObjectKey = "LastObjectMenuCommand";
constexpr const char* kLastImageKey = "LastImageMenuCommand";
} // namespace

ThermoCommandTarget::ThermoCommandTarget(CView* view) : m_view(view)
{
    if (CWinApp* app = AfxGetApp())
    {
        m_lastObjectMenuCommand = app->GetProfileInt("", kLastObjectKey, static_cast<int>(kDefaultMenuCommand));
        m_lastImageMenuCommand = app->GetProfileInt("", kLastImageKey, static_cast<int>(kDefaultMenuCommand));
    }
}

ThermoCommandTarget::~ThermoCommandTarget()
{
    if (CWinApp* app = AfxGetApp())
    {
        app->WriteProfileInt("", kLastObjectKey, static_cast<int>(m_lastObjectMenuCommand));
        app->WriteProfileInt("", kLastImageKey, static_cast<int>(m_lastImageMenuCommand));
    }
}

ThermoDoc* ThermoCommandTarget::GetDocument() const
{
    return m_view ? dynamic_cast<ThermoDoc*>(m_view->GetDocument()) : nullptr;
}

void ThermoCommandTarget::AddContextMenuCommands(ThermoDoc*, CMenu*, CMenu*, UINT, AnaObject*) {}

void ThermoCommandTarget::AddPixelValueMenu(ThermoDoc*, AnaObject*, CMenu*, int) {}

BEGIN_MESSAGE_MAP(ThermoCommandTarget, CCmdTarget)
END_MESSAGE_MAP()
} // namespace quarnet
