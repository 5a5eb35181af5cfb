/*
 * Keeps a dialog's window size as decimal text in the application's settings, and checks the text
 * when reading it back.
 */
#include "DialogSizeSetting.h"

#include "afx/Wnd.h"
#include "basalt/WinAppRegistry.h"

#include <charconv>
#include <string>

namespace quarnet
{
namespace
{
int SizeSettingOf(const WinAppRegistry& settings, const char* name, int fallback)
{
    // A missing entry gives empty text, which from_chars rejects, so it ends in the fallback too.
    // Text such as "300px" parses but stops before the end and is refused.
    const CString text = settings.GetString(name, CString());
    int value = 0;
    const char* begin = text.GetString();
    const char* end = begin + text.GetLength();
    const auto [at, error] = std::from_chars(begin, end, value);
    // A size that is no number, or absurd, leaves the dialog as its template made it.
    if (error != std::errc() || at != end || value < 50 || value > 10000)
        return fallback;
    return value;
}
} // namespace

void RestoreDialogSize(CWnd& dialog, const CString& section)
{
    CRect rect;
    dialog.GetWindowRect(&rect);
    const WinAppRegistry settings(section);
    // Width and height fall back separately, so one bad entry does not discard the other.
    const int width = SizeSettingOf(settings, "Width", rect.Width());
    const int height = SizeSettingOf(settings, "Height", rect.Height());
    dialog.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    dialog.CenterWindow(dialog.GetParent());
}

void StoreDialogSize(CWnd& dialog, const CString& section)
{
    // The window must still exist, since its rectangle is read from it.
    if (!dialog.GetSafeHwnd())
        return;
    CRect rect;
    dialog.GetWindowRect(&rect);
    WinAppRegistry settings(section);
    settings.WriteString("Width", std::to_string(rect.Width()).c_str());
    settings.WriteString("Height", std::to_string(rect.Height()).c_str());
}
} // namespace quarnet
