#pragma once
// The client of the outside stitching application: whether it is installed, starting or
// attaching to it, its visibility, bringing it to the front, where it puts its result, and
// opening a list of images. Every failed call throws a COM error (_com_error) through the COM
// error handler.

#include "iveltro_interop/IveltroAutomation.h"

#include "basalt/RefCount.h"
#include "interop_client/InterfaceRef.h"
#include "win/String.h"

#include <vector>

namespace quarnet
{
class ApplicationIVeltro : public virtual IRefCounterT<CRefCountMultiThreadModel>
{
public:
    ApplicationIVeltro(const ApplicationIVeltro& other);
    ApplicationIVeltro(ApplicationIVeltro&& other) noexcept;
    ~ApplicationIVeltro() override;
    ApplicationIVeltro& operator=(const ApplicationIVeltro&) = delete;

    // 1 when the application's ProgID is registered, else 0; asked once per process. Never
    // throws.
    static int IsInstalled();
    static void CreateInstance(CRefcountPtr<ApplicationIVeltro>& app);

    int IsVisible() const;
    // Shows or hides the application; the window is not brought to the front.
    void SetVisible(int visible) const;
    // The paths go as one array of texts with lower bound 0. An empty list throws the
    // framework's OLE exception E_INVALIDARG before anything is sent.
    void Open(const std::vector<CString>& paths) const;
    void SetResultPath(const CString& path) const;
    void SetResultFolderPath(const CString& path) const;
    // Restores a minimised main window and brings it to the front.
    void SetForeground() const;

private:
    explicit ApplicationIVeltro(iVeltro::IApplication* application);
    static CString GetProgId();
    iVeltro::IApplication* Checked() const;

    interop::InterfaceRef<iVeltro::IApplication> m_application;
};
} // namespace quarnet
