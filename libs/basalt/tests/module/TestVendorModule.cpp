// A stand-in for an optional vendor library: one exported function the module tests look up.
extern "C" __attribute__((visibility("default"))) int VendorAnswer()
{
    return 42;
}
