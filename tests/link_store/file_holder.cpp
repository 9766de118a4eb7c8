// Holds a file open for reading, as an indexer or a virus scanner does,
// without leave to delete or rename it, for a time; with "alone", without
// leave to read or write it either:
//   file_holder PATH MILLISECONDS [alone]
// It says "held" once the file is open, and ends when it has let it go.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t **argv)
{
    const bool alone = argc == 4 && std::wcscmp(argv[3], L"alone") == 0;
    if (argc != 3 && !alone) {
        std::fputs("usage: file_holder PATH MILLISECONDS [alone]\n", stderr);
        return 2;
    }
    const DWORD sharing = alone ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE;
    const HANDLE file = CreateFileW(
        argv[1], GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open the file: error %lu\n", GetLastError());
        return 1;
    }
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    CloseHandle(file);
    return 0;
}
