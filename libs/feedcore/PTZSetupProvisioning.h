#pragma once
// What the P&T setup dialog asks of the program around its work: P&T heads and cameras often
// share one line, so the program may close its camera connection first (Prepare answers 1 when it
// freed something) and open it again afterwards (Restore).

namespace quarnet
{
class PTZSetupProvisioning
{
public:
    virtual ~PTZSetupProvisioning() = default;
    virtual int Prepare() = 0;
    virtual void Restore() = 0;
};
} // namespace quarnet
