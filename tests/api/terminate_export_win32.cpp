// Linked only into the tests' copy of zandorEx.dll: a way into the library's std::terminate, which
// nothing in the library itself ever reaches.
#include <exception>

extern "C" __declspec(dllexport) void ZxTest_Terminate() { std::terminate(); }
