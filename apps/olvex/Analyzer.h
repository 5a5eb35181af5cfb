#pragma once
// Analyzers: ways to open organiser items (infrared images, image stacks, sequences) for analysis:
// in the organiser's own analyser view, in the analysis program, or in the outside stitching
// application. Each is a stateless single instance; the list holds them in that order.

#include "ovlogic_desk/OvShell.h"
#include "win/String.h"
#include "win/Types.h"

#include <vector>

class CXTPCommandBars;

namespace quarnet
{
// The items handed to an analyzer, in selection order; an entry that is no organiser item is
// empty, and every analyzer skips empty entries.
using AnalyzerItems = std::vector<COvShellItemRef>;

class IAnalyzer
{
public:
    // Whether the analyzer can be used at all.
    virtual BOOL IsAvailable() = 0;
    // Context-menu verbs are "analyzer_" followed by the id.
    virtual CString GetId() = 0;
    // The command that runs the analyzer on a view's selection; 0 for none.
    virtual UINT GetCommandId() = 0;
    // Adds the analyzer's button to the main tool bar (unless menuOnly) and its entry to the Tools
    // menu; TRUE when it added anything.
    virtual BOOL AddToCommandBars(BOOL menuOnly, CXTPCommandBars* bars, BOOL beginGroup) = 0;
    virtual CString GetCaption() = 0;
    virtual BOOL CanAnalyze(const AnalyzerItems& items) = 0;
    virtual void Analyze(const AnalyzerItems& items) = 0;

protected:
    ~IAnalyzer() = default;
};

// The organiser's analyser view, for one infrared image while that view is not current.
class InternalAnalyzer : public IAnalyzer
{
public:
    static InternalAnalyzer& Instance();
    BOOL IsAvailable() override;
    CString GetId() override { return "internal"; }
    UINT GetCommandId() override { return 0; }
    BOOL AddToCommandBars(BOOL, CXTPCommandBars*, BOOL) override { return FALSE; }
    CString GetCaption() override;
    BOOL CanAnalyze(const AnalyzerItems& items) override;
    void Analyze(const AnalyzerItems& items) override;
};

// The analysis program, reached through its automation server.
class KorvalisAnalyzer : public IAnalyzer
{
public:
    static constexpr UINT kCommand = 33088;
    static KorvalisAnalyzer& Instance();
    BOOL IsAvailable() override;
    CString GetId() override { return "korvalis"; }
    UINT GetCommandId() override { return kCommand; }
    BOOL AddToCommandBars(BOOL menuOnly, CXTPCommandBars* bars, BOOL beginGroup) override;
    CString GetCaption() override;
    BOOL CanAnalyze(const AnalyzerItems& items) override;
    void Analyze(const AnalyzerItems& items) override;
};

// The outside stitching application.
class VeltroAnalyzer : public IAnalyzer
{
public:
    static constexpr UINT kCommand = 33095;
    static VeltroAnalyzer& Instance();
    BOOL IsAvailable() override;
    CString GetId() override { return "veltro"; }
    UINT GetCommandId() override { return kCommand; }
    BOOL AddToCommandBars(BOOL menuOnly, CXTPCommandBars* bars, BOOL beginGroup) override;
    CString GetCaption() override;
    BOOL CanAnalyze(const AnalyzerItems& items) override;
    void Analyze(const AnalyzerItems& items) override;
};

// Internal, main program, stitching application; made on first use and kept until exit.
const std::vector<IAnalyzer*>& GetAnalyzerList();
// The first analyzer whose command is the id; null when none.
IAnalyzer* FindAnalyzerByCommand(UINT command);

// The file-system paths an entry stands for: itself when it is a single image, the single images
// among its children when it stands for several (a stack), none otherwise.
void CollectAnalyzerPaths(const COvShellItemRef& entry, std::vector<CString>& paths);
} // namespace quarnet
