#include "korvalis/shell/ApplicationSettingsDialog.h"

namespace quarnet
{
INT_PTR RunApplicationSettingsDialog(CWnd*, int)
{
    return IDCANCEL;
}
} // namespace quarnet
