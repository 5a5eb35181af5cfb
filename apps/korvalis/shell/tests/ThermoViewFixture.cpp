/*
 * Implements the runtime classes that let the template create both fixture types.
 */
#include "korvalis/shell/tests/ThermoViewFixture.h"

namespace quarnet::testing
{
IMPLEMENT_DYNCREATE(FixtureThermoDoc, CDocument)
IMPLEMENT_DYNCREATE(FixtureThermoFrame, CFrameWnd)
} // namespace quarnet::testing
