#pragma once
// The organiser's temperature-scale pane: the imaging library's scale with the options a view
// chooses (the data organiser and the analyser views offer all five). Its keys reach the main
// window's accelerators first, so that the program's shortcuts work while the scale has the focus.

#include "kalo/core/DialogTemperatureScale.h"

namespace quarnet
{
class COvDialogTemperatureScale : public DialogTemperatureScale
{
public:
    explicit COvDialogTemperatureScale(int options) : DialogTemperatureScale(options, 0) {}

    BOOL PreTranslateMessage(MSG* msg) override;
};
} // namespace quarnet
