// The precompiled headers of the test programs are made for this program and reused by every test
// program.
int main()
{
    return 0;
}
