/*
 * Keeps the mode with its live flag and announces changes to the rest of the program. SetMode
 * compares first, stores both values and only then notifies, so a receiver that asks back sees the
 * new state. IsLiveRealtime reads the same state through the application object.
 */
#include "korvalis/shell/ApplicationMode.h"

#include "afx/WinApp.h"
#include "basalt/TranslatorCSV.h"
#include "korvalis/shell/KorvalisApp.h"

namespace quarnet
{
namespace
{
struct ModeName
{
    const char* key;
    const char* text;
};
// Keys of the text table with their English defaults, by mode.
constexpr ModeName kModeNames[] = {
    {"S0065", "Analysis Mode"},
    {"S0066", "Realtime Mode"},
    {"S0067", "Subtraction Mode"},
    {"S0068", "Composition Mode"},
};
} // namespace

void CApplicationMode::SetMode(int mode, int live)
{
    // Reduced to 0 or 1 before it is compared and stored.
    const int liveFlag = live ? 1 : 0;
    if (mode == m_mode && liveFlag == (m_live ? 1 : 0))
        return;
    m_mode = mode;
    m_live = liveFlag;
    NotifyModeChanged();
}

void CApplicationMode::NotifyModeChanged()
{
    SendAppMessage(AppMsg::ModeChanged, m_mode, nullptr, this, 1);
}

CString CApplicationMode::GetModeName() const
{
    // The range test guards the table index: mode 4 reads entry 0.
    const ModeName& name = (m_mode >= Analysis && m_mode <= Composition) ? kModeNames[m_mode] : kModeNames[Analysis];
    return TranslateText(name.key, name.text);
}
} // namespace quarnet

namespace quarnet
{
bool IsLiveRealtime()
{
    auto* app = dynamic_cast<KorvalisApp*>(AfxGetApp());
    if (!app)
        return false;
    const CApplicationMode& mode = app->GetApplicationMode();
    return mode.GetMode() == CApplicationMode::Realtime && mode.IsLive() != 0;
}
} // namespace quarnet
