#pragma once
// The image panels of the recomposer of a document's realtime supply, as the actuator pages and
// the image-subtraction routine list them. The query answers no panels until compositions of
// several frames are built; tests and that work put their own query in place.

#include "win/String.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace quarnet
{
class ThermoDoc;

struct ImageRecomposerLayout
{
    // The panels in order; an empty name is a panel without one.
    std::vector<CString> panelNames;
};

// "Panel <index + 1>", then " - " and the name when there is one.
CString FormatRecomposerPanelName(int64_t index, const CString& name);

// The layout of the recomposer of the document's supply; no document or no supply: no panels.
// A query put in place answers for every document.
void GetRecomposerLayout(ThermoDoc* document, ImageRecomposerLayout& layout);
using RecomposerLayoutQuery = std::function<void(ThermoDoc*, ImageRecomposerLayout&)>;
// Null puts the built-in query back.
void SetRecomposerLayoutQuery(RecomposerLayoutQuery query);
} // namespace quarnet
