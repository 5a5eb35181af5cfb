#pragma once
// Image information of several organiser images at once: a list with a row per image and a column
// per value the image information shows (the file first), which fills as the images are read.

#include "ovlogic_desk/OvShell.h"

#include <memory>
#include <vector>

class CWnd;

namespace quarnet
{
class COvKaloImageInfoMenuHandler
{
public:
    // The list control of the window that shows the information.
    static constexpr UINT kTableControl = 11221;

    // The information of images as a table: a heading per value, a row per image that can be read,
    // each row with a cell under every heading.
    class CTable
    {
    public:
        CTable();
        ~CTable();
        CTable(const CTable&) = delete;
        CTable& operator=(const CTable&) = delete;

        // Reads the item's image (given back afterwards, unless the program holds it) and adds its
        // row, with headings for values no image brought before (those cells of earlier rows stay
        // empty); false when the item is no image that can be read.
        bool Add(const COvShellItemRef& item);
        const std::vector<CString>& GetHeading() const;
        int GetRowCount() const;
        // The cells of a row, one per heading.
        std::vector<CString> GetRow(int row) const;

    private:
        struct Data;
        std::unique_ptr<Data> m_data;
    };

    // Whether any item is an image whose information can be shown (flags: not used).
    static BOOL TestKaloImageInfoItems(const std::vector<COvShellItemRef>& items, int flags);
    // The table of the items at once.
    static void BuildImageInfoTable(const std::vector<COvShellItemRef>& items, CTable& table);
    // Shows the list modally; it fills between the user's input, one image after the other, and
    // the user may look at it, copy from it or close it meanwhile. Nothing when no item is an image.
    static void DoImageInfoMulti(const std::vector<COvShellItemRef>& items, CWnd* parent = nullptr);
};
} // namespace quarnet
