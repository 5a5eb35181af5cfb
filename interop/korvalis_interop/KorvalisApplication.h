#pragma once
// The automation client of the analysis program: whether it is installed, starting or
// attaching to it, showing it in front, its name, version and folder, and its sequence.
// Every failed call throws a COM error (_com_error) through the COM error handler.

#include "korvalis_interop/KorvalisAutomation.h"

#include "basalt/RefCount.h"
#include "interop_client/InterfaceRef.h"
#include "win/String.h"

namespace quarnet
{
class KorvalisSequence;

class KorvalisApplication : public virtual IRefCounterT<CRefCountMultiThreadModel>
{
public:
    KorvalisApplication(const KorvalisApplication& other);
    KorvalisApplication(KorvalisApplication&& other) noexcept;
    ~KorvalisApplication() override;
    KorvalisApplication& operator=(const KorvalisApplication&) = delete;

    // 1 when the program's ProgID is registered, else 0; asked once per process (later
    // calls answer the first result). Never throws.
    static int IsInstalled();
    // Starts the program or attaches to the running one; the new object replaces what app
    // held.
    static void CreateInstance(CRefcountPtr<KorvalisApplication>& app);

    int IsVisible() const;
    // Shows or hides the main window; when showing, a minimised window is restored and the
    // window comes to the front.
    void SetVisible(int visible) const;
    HWND GetMainWnd() const;
    CString GetDisplayName() const;
    void GetVersion(int* major, int* minor, int* build) const;
    CString GetApplicationDirectory() const;
    // The program's sequence; the new object replaces what sequence held.
    void GetSequence(CRefcountPtr<KorvalisSequence>& sequence) const;

private:
    explicit KorvalisApplication(Korvalis::IApplication* application);
    static CString GetProgId();
    Korvalis::IApplication* Checked() const;

    interop::InterfaceRef<Korvalis::IApplication> m_application;
};
} // namespace quarnet
