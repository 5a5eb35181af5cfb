#pragma once
// The organiser's temperature-scale pane: the imaging library's scale with the options a view
// chooses (the data organiser and the analyser views offer all five).

#include "kalo/core/DialogTemperatureScale.h"

namespace quarnet
{
class COvDialogTemperatureScale : public DialogTemperatureScale
{
public:
    explicit COvDialogTemperatureScale(int options) : DialogTemperatureScale(options, 0) {}
};
} // namespace quarnet
