#pragma once
// What a report clipart made by the word processor cannot be handed as arguments, since the word
// processor creates it by its class id: the add-in's document manager (set for the time of a
// connection), and the traits the next new clipart takes.

#include "basalt/RefCount.h"

namespace quarnet
{
class CReportClipartTraits;
class CReportDocumentManager;

class ClipartCreationContext
{
public:
    // Made on first use (safely under concurrent first use), destroyed at the module's exit.
    static ClipartCreationContext& Instance();

    // Null forgets it; a reference is held while it is set.
    void SetDocumentManager(CReportDocumentManager* manager);
    // False (manager emptied) when none is set.
    bool GetDocumentManager(CRefcountPtr<CReportDocumentManager>& manager) const;

    // A copy of the traits is kept until the next call; default traits before the first.
    void SetNextTraits(const CReportClipartTraits& traits);
    const CReportClipartTraits& GetNextTraits() const { return *m_nextTraits; }

private:
    ClipartCreationContext();
    ~ClipartCreationContext();

    CRefcountPtr<CReportDocumentManager> m_manager;
    CRefcountPtr<CReportClipartTraits> m_nextTraits;
};
} // namespace quarnet
