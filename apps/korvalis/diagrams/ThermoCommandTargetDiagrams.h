#pragma once
// The document's commands that open the profile, histogram and envelope windows, and when they are
// available.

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
    // The bar button whose menu holds the diagram commands.
    static constexpr UINT kCmdGraphs = 33520;

    explicit ThermoCommandTargetDiagrams(ThermoDoc* document) : m_document(document) {}
    BOOL OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) override;

    // Opens the window of the command (or a further window of an open one); false for no object.
    bool Open(UINT id);
    bool CanOpen(UINT id) const;

private:
    ThermoDoc* m_document;
};
} // namespace quarnet
