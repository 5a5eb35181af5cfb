#pragma once
// The document's commands that open the diagram and trend windows, and when they are available.

#include "afx/CmdTarget.h"

namespace quarnet
{
class ThermoDoc;

class ThermoCommandTargetDiagrams : public CCmdTarget
{
public:
    static constexpr UINT kCmdProfile = 33526;
    static constexpr UINT kCmdHistogram = 33067;
    static constexpr UINT kCmdEnvelope = 33305;
    static constexpr UINT kCmdPointTrend = 33434;
    static constexpr UINT kCmdAreaTrend = 33431;
    static constexpr UINT kCmdMixedTrend = 33523;
    static constexpr UINT kCmdProfileTrendEnvelope = 33525;
    static constexpr UINT kCmdBoxLineTrend = 33433;
    // The bar button whose menu holds the diagram commands.
    static constexpr UINT kCmdGraphs = 33520;

    explicit ThermoCommandTargetDiagrams(ThermoDoc* document) : m_document(document) {}
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    // Opens the window of the command (or a further window of an open one); false for no object.
    bool Open(UINT id);
    bool CanOpen(UINT id) const;
    // CanOpen, and the command is on a visible control of the main frame's command bars (a command the
    // user removed from the bars stays off).
    bool IsEnabled(UINT id) const;

private:
    ThermoDoc* m_document;
};
} // namespace quarnet
