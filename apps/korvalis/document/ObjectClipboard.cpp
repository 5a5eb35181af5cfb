#include "korvalis/document/ObjectClipboard.h"

namespace quarnet
{
UINT GetObjectClipboardFormat()
{
    return 0;
}
bool IsObjectClipboardAvailable()
{
    return false;
}
HGLOBAL WriteObjectBlock(const std::vector<AnaObject*>&)
{
    return nullptr;
}
bool CopyObjectsToClipboard(const std::vector<AnaObject*>&)
{
    return false;
}
std::vector<AnaObject*> PasteObjectBlock(ThermoDoc*, const void*, size_t, bool, CPoint)
{
    return {};
}
std::vector<AnaObject*> PasteObjectsFromClipboard(ThermoDoc*, bool, CPoint)
{
    return {};
}
} // namespace quarnet
