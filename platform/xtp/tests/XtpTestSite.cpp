/*
 * Connects the test window's command ids to the handlers that record them, and supplies the menu
 * and strings from code instead of a compiled resource script. Both are registered under the null
 * module, so a test calls RegisterTestResources before it looks either of them up.
 */
#include "XtpTestSite.h"

namespace xtptest
{
// The range entry sends both graph ids, 33600 and 33601, to OnGraph, which receives the id as its
// argument. TID_CONNECT has two entries, one to run the command and one to refresh its check mark.
BEGIN_MESSAGE_MAP(TestSite, CXTPCommandBarsSiteBase<CWnd>)
ON_COMMAND(TID_FILE_OPEN, OnFileOpen)
ON_COMMAND(TID_EXPLORE, OnExplore)
ON_COMMAND(TID_CONNECT, OnConnect)
ON_COMMAND(TID_REPORT, OnReport)
ON_COMMAND_RANGE(TID_GRAPH_PROFILE, TID_GRAPH_HISTOGRAM, OnGraph)
ON_UPDATE_COMMAND_UI(TID_CONNECT, OnUpdateConnect)
END_MESSAGE_MAP()

void RegisterTestResources()
{
    using quarnet::afx::MenuItemTemplate;
    // Popup entries carry id 0 because their children hold the commands; a separator has neither
    // text nor id. The part after \t is the shortcut text.
    quarnet::afx::RegisterMenu(nullptr, IDR_MAIN,
                               {
                                   {"&File",
                                    0,
                                    MF_POPUP,
                                    {
                                        {"&Open...\tCtrl+O", TID_FILE_OPEN},
                                        {"&Save", TID_FILE_SAVE},
                                        {"", 0, MF_SEPARATOR},
                                        {"E&xplore", TID_EXPLORE},
                                    }},
                                   {"&Analysis",
                                    0,
                                    MF_POPUP,
                                    {
                                        {"Analysis &Graphs",
                                         0,
                                         MF_POPUP,
                                         {
                                             {"&Profile", TID_GRAPH_PROFILE},
                                             {"&Histogram", TID_GRAPH_HISTOGRAM},
                                         }},
                                        {"&Report", TID_REPORT},
                                    }},
                               });
    quarnet::afx::RegisterStrings(
        nullptr, {{IDS_INDICATOR_KIND, "Individual Frames WWider"}, {IDS_INDICATOR_MODE, "Subtraction Mode WWider"}});
}
} // namespace xtptest
