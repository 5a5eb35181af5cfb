#pragma once
// Modeless tool dialogs that live in panes (camera status, sequence player, ...) pass every key
// message to the main window's accelerators first, so the program's shortcuts keep working while
// such a dialog has the focus.

#include "afx/Dialog.h"

namespace quarnet
{
// Runs the main window's accelerator table on the message, unless there is none or the base
// library has the accelerators switched off; 1 when the message became a command, else 0.
int TranslateMainFrameAccelerator(MSG* pMsg);

template <class T = CDialog> class CFrontDialog : public T
{
public:
    using T::T;
    ~CFrontDialog() override = default;

    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (TranslateMainFrameAccelerator(pMsg))
            return TRUE;
        return T::PreTranslateMessage(pMsg);
    }
};
} // namespace quarnet
