#pragma once
// The application's command bars (see CommandBars.cpp).

#include "com/Dispatch.h"

#include <cstdint>
#include <string>
#include <vector>

extern const IID IID_CommandBarButtonEvents;

namespace quarnet::word
{
// Reads the kept bars when the application starts; writes them when it ends.
void StartCommandBars();
void EndCommandBars();
// The CommandBars collection of the running application.
IDispatch* NewCommandBars();
// The visible bar of that name drawn as a PNG file, with each popup's controls shown opened
// below it; false when there is no such bar.
bool DrawCommandBar(const std::u16string& name, std::vector<uint8_t>& png);
} // namespace quarnet::word
