#pragma once
// The look-ups of the emissivity filter now live beside the filter.
#include "korvalis/filters/AnaFilterEmissivity.h"
