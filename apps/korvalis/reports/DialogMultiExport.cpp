#include "korvalis/reports/DialogMultiExport.h"

namespace quarnet
{
namespace
{
bool g_wordUsable = false;
}

bool IsWordProcessorUsable()
{
    return g_wordUsable;
}

void SetWordProcessorUsable(bool usable)
{
    g_wordUsable = usable;
}
} // namespace quarnet
