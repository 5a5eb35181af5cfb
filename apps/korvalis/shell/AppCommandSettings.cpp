/*
 * Runs the settings dialog over the main frame, asking for the full page set.
 */
#include "korvalis/shell/AppCommandTarget.h"
#include "korvalis/shell/ApplicationSettingsDialog.h"
#include "korvalis/shell/MainFrame.h"

namespace quarnet
{
void AppCommandTarget::OnSettings()
{
    CWnd* parent = m_frame;
    RunApplicationSettingsDialog(parent, kSettingsPagesAll);
}
} // namespace quarnet
