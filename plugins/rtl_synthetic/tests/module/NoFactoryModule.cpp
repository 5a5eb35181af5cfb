// A loadable module that is no realtime link plug-in: it exports no source factory.
extern "C" __attribute__((visibility("default"))) int NotAPlugin()
{
    return 7;
}
