#pragma once
// The program-information object of the analysis program: its product and company names, profile,
// help and documents folder names and theme, registered in the special-interface registry.

namespace quarnet
{
// Registers the object unless one is registered already (another brand registers its own first).
void RegisterKorvalisProgramInfo();
} // namespace quarnet
