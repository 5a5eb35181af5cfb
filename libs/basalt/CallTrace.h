#pragma once
// One process-wide record of the calls into the outside services that have no counterpart on this
// system (elevation, firewall, word processor, shell class, crash dumps, the maker's closed
// libraries): each stand-in appends the name of the call it answered, with its arguments where
// they matter, so the order in which a program drives them can be read back.

#include "win/String.h"

#include <vector>

namespace quarnet
{
// Appends one entry; safe from any thread.
void TraceCall(const CString& entry);
// The entries so far, oldest first.
std::vector<CString> GetCallTrace();
void ClearCallTrace();
} // namespace quarnet
