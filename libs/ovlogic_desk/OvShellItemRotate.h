#pragma once
// Turning organiser images by a quarter turn: the turn is kept with the image's measurement and
// written when its changes are saved.

#include "ovlogic_desk/OvShell.h"

#include <vector>

namespace quarnet
{
class OvShellItemRotate
{
public:
    // Whether any of the items is an image that can be turned (it carries a measurement).
    static BOOL CanRotate(const std::vector<COvShellItemRef>& items);
    // Turns every such item; the number turned.
    static int Rotate(const std::vector<COvShellItemRef>& items, BOOL counterClockwise);
};
} // namespace quarnet
