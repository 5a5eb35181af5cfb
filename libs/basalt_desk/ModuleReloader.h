#pragma once
// Starts the program again with administrator rights once this instance has ended. There is no
// elevation on this system: activating the reloader is recorded (CallTrace.h) and no second
// instance is started, so a start that asks for rights can never loop on restarts.

namespace quarnet
{
class CModuleReloader
{
public:
    CModuleReloader() = default;
    ~CModuleReloader();
    CModuleReloader(const CModuleReloader&) = delete;
    CModuleReloader& operator=(const CModuleReloader&) = delete;

    void Activate();
    bool IsActive() const { return m_active; }

private:
    bool m_active = false;
};
} // namespace quarnet
