#pragma once
// Which emissivity (correction) filter applies to an analysis object: its own chain's, else that
// of the image chain it runs under. The correction filters' own look-ups (by document, with a
// fallback filter) join this one when the emissivity correction is complete.

namespace quarnet
{
class AnaFilterEmissivity;
class AnaFilterList;
class AnaObject;

// The emissivity filter of the object's own chain, else that of the chain; null when neither has
// one (either may be null).
AnaFilterEmissivity* FindEmissivityFilterInList(const AnaObject* object, const AnaFilterList* chain);
} // namespace quarnet
