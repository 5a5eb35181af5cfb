#pragma once
// Image information of several organiser images at once: one row per image with the values the
// image information shows, in a window the user can copy from.

#include "ovlogic_desk/OvShell.h"

#include <vector>

class CWnd;

namespace quarnet
{
class COvKaloImageInfoMenuHandler
{
public:
    // Whether any item is an image whose information can be shown (flags: not used).
    static BOOL TestKaloImageInfoItems(const std::vector<COvShellItemRef>& items, int flags);
    // The table as tab-separated text: a heading row of the value names, then a row per image
    // that can be read (its file name first).
    static CString BuildImageInfoTable(const std::vector<COvShellItemRef>& items);
    // Shows the table modally; nothing when no item is an image.
    static void DoImageInfoMulti(const std::vector<COvShellItemRef>& items, CWnd* parent = nullptr);
};
} // namespace quarnet
