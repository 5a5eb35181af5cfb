#pragma once
// Start-up of the maker's toolkit of batch and calibration dialogs, with the pane site of the main
// frame its dialogs dock to. Recorded only (CallTrace.h): the batch-open and offline-calibration
// dialogs need no start-up of their own here.

namespace quarnet
{
void OmnikitInit(void* paneSite);
} // namespace quarnet
