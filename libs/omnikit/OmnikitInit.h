#pragma once
// Start-up of the maker's toolkit of batch and calibration dialogs, with the pane site of the main
// frame its dialogs dock to. Recorded only (CallTrace.h); its dialogs come with their own work.

namespace quarnet
{
void OmnikitInit(void* paneSite);
} // namespace quarnet
