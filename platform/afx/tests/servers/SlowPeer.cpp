// A program of another process whose one object answers late: member 1 "Wait" (milliseconds)
// returns after that long. Started by the test with "-Embedding"; ends with its last client.
#include "com/AtlDispatch.h"
#include "com/AtlModule.h"

#include <algorithm>
#include <chrono>
#include <thread>

// {8B7D1E42-5A63-4F0C-9D21-6C4E2A9B7F01}
inline constexpr CLSID CLSID_SlowPeer = {0x8B7D1E42, 0x5A63, 0x4F0C, {0x9D, 0x21, 0x6C, 0x4E, 0x2A, 0x9B, 0x7F, 0x01}};
// Differs from the class id only in its last byte, 02 instead of 01.
inline constexpr IID IID_ISlowPeer = {0x8B7D1E42, 0x5A63, 0x4F0C, {0x9D, 0x21, 0x6C, 0x4E, 0x2A, 0x9B, 0x7F, 0x02}};

struct ISlowPeer : public IDispatch
{
    STDMETHOD(Wait)(int milliseconds) = 0; // 1
protected:
    // Protected, so a client cannot delete the object through the interface; its life ends through
    // Release.
    ~ISlowPeer() = default;
};
QUARNET_INTERFACE_ID(ISlowPeer, IID_ISlowPeer)

class CSlowPeer : public CComObjectRootEx<CComMultiThreadModel>,
                  public CComCoClass<CSlowPeer, &CLSID_SlowPeer>,
                  public IDispatchImpl<CSlowPeer, ISlowPeer>
{
public:
    DECLARE_NO_REGISTRY()
    BEGIN_COM_MAP(CSlowPeer)
    COM_INTERFACE_ENTRY(ISlowPeer)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()
    BEGIN_DISP_TABLE(CSlowPeer)
    DISP_TABLE_METHOD(1, "Wait", &CSlowPeer::Wait)
    END_DISP_TABLE()

    STDMETHODIMP Wait(int milliseconds) override
    {
        // The wait is held between 0 and 10 seconds: -5 returns at once and 60000 sleeps for 10000
        // ms. The caller gets S_OK either way and is not told that its value was cut.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(milliseconds, 0, 10000)));
        return S_OK;
    }
};

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_SlowPeer, CSlowPeer)
END_OBJECT_MAP()

class CSlowPeerModule : public CAtlExeModuleT<CSlowPeerModule>
{
public:
    DECLARE_OBJECT_MAP(ObjectMap)
};

// A global, so it is constructed before main runs and uses it.
CSlowPeerModule _AtlModule;

int main(int argc, char** argv)
{
    return _AtlModule.Run(argc, argv);
}
