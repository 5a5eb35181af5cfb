// The font library keeps caches for the life of the process that the leak checker reports at exit; they are
// not ours. Read by the leak checker of the sanitizer build; unused otherwise.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
