// A second process writing the registry while the tests write it too. It is a program of its own
// so the test never forks a process that has threads running.
#include "RegistryWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    return quarnet::test::WriteNumberedKeys(argv[1]) ? 0 : 1;
}
