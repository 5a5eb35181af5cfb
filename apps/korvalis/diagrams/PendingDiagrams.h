#pragma once
// The diagram windows that are not in this version.

class CWnd;

namespace quarnet
{
class ThermoDoc;

// The enhanced statistics window of the document's sequence; shows "... is not available in this
// version." and opens nothing.
void ShowEnhancedStatistics(ThermoDoc* document, CWnd* mainWindow);
} // namespace quarnet
