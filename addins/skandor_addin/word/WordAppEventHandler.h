#pragma once
// What the add-in's objects hear of the word processor's application events. Every operation
// does nothing unless a handler overrides it.

#include "com/Dispatch.h"

namespace quarnet
{
class IWordAppEventHandler
{
public:
    virtual ~IWordAppEventHandler() = default;

    virtual void OnDocumentChange() {}
    virtual void OnDocumentBeforeClose(IDispatch* /*document*/) {}
    // saveAsUi: the word processor will show its save-as dialog.
    virtual void OnDocumentBeforeSave(IDispatch* /*document*/, bool /*saveAsUi*/) {}
    // cancel points to the word processor's flag: setting it stops the word processor's own action.
    virtual void OnWindowBeforeRightClick(IDispatch* /*selection*/, VARIANT_BOOL* /*cancel*/) {}
    virtual void OnWindowBeforeDoubleClick(IDispatch* /*selection*/, VARIANT_BOOL* /*cancel*/) {}
};
} // namespace quarnet
