#pragma once
// The about window that every program of the suite shows from Help, About: the product's name,
// the line with its version, its maker and home page, and an OK button. It runs modally.

#include "win/String.h"

class CWnd;

namespace quarnet
{
class CAboutWindow
{
public:
    // What the program says about itself; an empty text leaves its line blank.
    struct ProductInfo
    {
        CString name;
        CString versionLine;
        CString company;
        CString homePage;
    };

    // The dialog resource and its controls.
    enum : UINT
    {
        IDD = 9100,
        kNameText = 9101,
        kVersionText = 9102,
        kCompanyText = 9103,
        kHomePageText = 9104,
    };

    // Shows the window over the parent (null: over no window) until it is closed and answers how it
    // was closed (IDOK). The flags are kept for callers that pass them; 0 is the only value used.
    static int Create(const ProductInfo& info, int flags, CWnd* parent);
};
} // namespace quarnet
