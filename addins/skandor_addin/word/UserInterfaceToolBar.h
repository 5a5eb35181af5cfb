#pragma once
// The add-in's command bar "Skandor Reports" for word processors before version 12, which have no
// ribbon: it finds or makes the bar, rebuilds its buttons when they were made by another build or
// in another language (the hidden first button carries that stamp), and connects a sink to each
// button that hands its tag to the command processor. The bar stays in the word processor from
// one run to the next; only DeleteSkandorCommandBar removes it.

#include "ButtonEventSink.h"

#include "basalt/RefCount.h"
#include "com/ComPtr.h"
#include "win/String.h"

#include <memory>
#include <vector>

namespace quarnet
{
class CUserInterfaceProccessor;

class CUserInterfaceToolBar : public IRefCounterT<CRefCountMultiThreadModel>
{
public:
    static constexpr const char* kBarName = "Skandor Reports";
    // The bar of an earlier version of the add-in, deleted whenever it is there.
    static constexpr const char* kEarlierBarName = "Skandor Reporting";

    // The bar object over the application's bar (found or made); raises COM errors.
    static CRefcountPtr<CUserInterfaceToolBar> Create(IDispatch* application, CUserInterfaceProccessor* processor);
    // Deletes the bar "Skandor Reports" from the application's command bars when it is there.
    static void DeleteSkandorCommandBar(IDispatch* application);

    // "major.minor.build.hh:mm:ss.language" of this build and the active language.
    static CString BuildStamp();

    ~CUserInterfaceToolBar() override;

    // The connected buttons' sinks, in bar order.
    const std::vector<std::unique_ptr<CButtonEventSink>>& GetSinks() const { return m_sinks; }

private:
    CUserInterfaceToolBar(IDispatch* application, CUserInterfaceProccessor* processor);

    // The caption of the hidden first button; empty when the bar has none.
    CString ReadStamp() const;
    void RebuildControls(const CString& stamp);
    void ConnectSinks(IDispatch* controls, int depth);

    void OnSectionButton(const CString& command);
    void OnClipartButton(const CString& command);
    void OnFieldButton(const CString& command);
    void OnSettingsButton(const CString& command);
    void Run(const CString& group, const CString& command);

    CComPtr<IDispatch> m_application;
    CRefcountPtr<CUserInterfaceProccessor> m_processor;
    CComPtr<IDispatch> m_commandBar;
    std::vector<std::unique_ptr<CButtonEventSink>> m_sinks;
    CButtonEventHandler m_handler;
};
} // namespace quarnet
