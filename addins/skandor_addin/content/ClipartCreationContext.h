#pragma once
// What a report clipart made inside the word processor needs to find its report document: the
// add-in's document manager, set for the time of a connection.

namespace quarnet
{
class CReportDocumentManager;

class ClipartCreationContext
{
public:
    // Null forgets it. No reference is taken: the connection keeps the manager longer.
    static void SetDocumentManager(CReportDocumentManager* manager);
    static CReportDocumentManager* GetDocumentManager();
};
} // namespace quarnet
