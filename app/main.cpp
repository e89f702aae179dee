#include <cstdio>

int main()
{
    // The main window is not built yet; the engine and protocol layers are
    // exercised by the test suite.
    std::puts("Quillrane: the main window is not built yet; run the tests to exercise the mail engine.");
    return 0;
}
