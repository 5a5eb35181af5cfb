#include "basalt_desk/ExtendedMessageBox.h"

#include "afx/MessageBox.h"
#include "afx/Messages.h"
#include "afx/ModalHook.h"
#include "afx/Wnd.h"

#include <algorithm>

namespace quarnet
{
int ExtendedMessageBox(CWnd* parent, const CString& text, UINT iconFlags, const std::vector<ExtendedButton>& buttons,
                       UINT defaultId)
{
    const auto has = [&](UINT id)
    { return std::any_of(buttons.begin(), buttons.end(), [&](const ExtendedButton& b) { return b.id == id; }); };
    afx::ModalRequest request;
    request.kind = afx::ModalKind::MessageBox;
    request.text = text;
    request.type = iconFlags;
    // The buttons in their order; the default one is marked as checked.
    for (const ExtendedButton& b : buttons)
        request.menuItems.push_back({b.id, b.caption, true, b.id == defaultId});
    afx::ModalAnswer answer;
    answer.result = IDCANCEL;
    if (afx::AskModalHook(request, answer))
        return static_cast<int>(answer.result);
    if (afx::IsHeadless())
        return IDCANCEL;
    // The standard box offers the standard buttons among those asked for.
    UINT type = iconFlags;
    if (has(IDYES) && has(IDNO))
        type |= has(IDCANCEL) ? MB_YESNOCANCEL : MB_YESNO;
    else if (has(IDCANCEL))
        type |= MB_OKCANCEL;
    return ::MessageBox(parent ? parent->m_hWnd : nullptr, text, nullptr, type);
}
} // namespace quarnet
