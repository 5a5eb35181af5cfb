#pragma once
// The application's command bars (see CommandBars.cpp).

#include "com/Dispatch.h"

extern const IID IID_CommandBarButtonEvents;

namespace quarnet::word
{
// Reads the kept bars when the application starts; writes them when it ends.
void StartCommandBars();
void EndCommandBars();
// The CommandBars collection of the running application.
IDispatch* NewCommandBars();
} // namespace quarnet::word
