#pragma once
// Starting, or bringing to the front, the other programs of the suite: the calibration program and
// the data-acquisition test panel through their automation objects (created or attached to by
// ProgID, made visible, their main window brought to the front), and the organiser as a process of
// its own, started from this program's folder or found by its main window.

#include "basalt/RefCount.h"
#include "com/Dispatch.h"
#include "win/Guid.h"
#include "win/String.h"

#include <functional>
#include <vector>

namespace quarnet
{
// The application interface both outside programs publish: a dual interface whose first own
// members are Visible get, Visible put and MainWnd get.
struct IOutsideApplication : public IDispatch
{
    STDMETHOD(get_Visible)(VARIANT_BOOL* visible) = 0;
    STDMETHOD(put_Visible)(VARIANT_BOOL visible) = 0;
    STDMETHOD(get_MainWnd)(HWND* window) = 0;

protected:
    ~IOutsideApplication() = default;
};

// The interface ids the two programs publish for their application interfaces.
DEFINE_GUID(IID_IBrunorApplication, 0x6c0e4a21, 0x93d2, 0x4f57, 0xa1, 0x0b, 0x5e, 0x2f, 0x84, 0x61, 0xc3, 0x17);
DEFINE_GUID(IID_IPellicorApplication, 0x2b9f7d40, 0x1e6a, 0x4c83, 0x9d, 0x35, 0x70, 0xa8, 0x1c, 0x4e, 0xb6, 0x92);

// One outside program's automation object held for a command: created (or attached to) by ProgID,
// made visible and brought to the front. Every failing step throws _com_error with its HRESULT.
class OutsideApplication : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    // The interface is referenced for the holder's life.
    explicit OutsideApplication(IOutsideApplication* application);
    ~OutsideApplication() override;
    OutsideApplication(const OutsideApplication&) = delete;
    OutsideApplication& operator=(const OutsideApplication&) = delete;

    void SetVisible();
    // Restores the program's main window when minimised, then brings it to the front.
    void Activate();

protected:
    static void CreateFor(const char* progId, REFIID iid, CRefcountPtr<OutsideApplication>& out);

private:
    IOutsideApplication* m_application;
};

class ApplicationBrunor : public OutsideApplication
{
public:
    using OutsideApplication::OutsideApplication;
    static constexpr const char* kProgId = "Brunor.Application";
    static void Create(CRefcountPtr<OutsideApplication>& out) { CreateFor(kProgId, IID_IBrunorApplication, out); }
};

class PellicorApplication : public OutsideApplication
{
public:
    using OutsideApplication::OutsideApplication;
    static constexpr const char* kProgId = "Pellicor.Application";
    static void Create(CRefcountPtr<OutsideApplication>& out) { CreateFor(kProgId, IID_IPellicorApplication, out); }
};

// The organiser: one per process.
class OlvexLauncher
{
public:
    static OlvexLauncher& Instance();

    // Brings the organiser's main window to the front (restoring it when minimised), or starts the
    // organiser when none is found.
    void StartOrActivate();
    // The remembered main window while it passes the test, else the first top-level window, latest
    // first, that passes it (then remembered); null when none.
    HWND FindMainWindow();
    // A framework frame window with a title whose process runs the organiser's program file.
    static bool IsOlvexMainWindow(HWND hwnd);
    // This program's folder and the organiser's file name.
    static CString GetOlvexPath();
    // Starts the organiser with its splash switched off; failures are not reported.
    void Start();

    // How a program is started (path and arguments); tests replace it, null puts the real one back.
    using Starter = std::function<bool(const CString& path, const std::vector<CString>& arguments)>;
    void SetStarter(Starter starter);

    static constexpr const char* kProgramName = "Olvex";
    static constexpr const char* kKillSplash = "-KillSplash";

private:
    OlvexLauncher() = default;
    HWND m_window = nullptr;
    Starter m_starter;
};
} // namespace quarnet
