// A stand-in for the companions, acting by the name it is copied under:
//   grep.com  writes grep-list.txt from its own folder to standard output (a
//             fixed list of names); where grep-wait is there too, it first
//             waits the milliseconds it holds (a minute when empty)
//   qmac.exe  compiles nothing and succeeds
//   q.exe     a console editor: says so on the console, waits for a key
//             (Ctrl+C is none), and succeeds
// Each appends its arguments, one a line, to <name>-args.txt in its folder.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::wstring ownFolder(std::wstring& name) {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring full(path, n);
    size_t slash = full.find_last_of(L"\\/");
    name = full.substr(slash + 1);
    return full.substr(0, slash + 1);
}

std::string utf8(const wchar_t* text) {
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

void append(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

void writeOut(const std::string& text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()), &written,
              nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring name;
    std::wstring folder = ownFolder(name);
    for (wchar_t& c : name) c = static_cast<wchar_t>(towlower(c));
    std::string args;
    for (int i = 1; i < argc; ++i) args += utf8(argv[i]) + "\n";
    append(folder + name + L"-args.txt", args + "--\n");

    if (name == L"grep.com") {
        HANDLE wait = CreateFileW((folder + L"grep-wait").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (wait != INVALID_HANDLE_VALUE) {
            char text[16] = {};
            DWORD got = 0;
            ReadFile(wait, text, sizeof text - 1, &got, nullptr);
            CloseHandle(wait);
            Sleep(got > 0 ? static_cast<DWORD>(std::atoi(text)) : 60000);
        }
        HANDLE list = CreateFileW((folder + L"grep-list.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (list == INVALID_HANDLE_VALUE) return 1;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(list, buffer, sizeof buffer, &got, nullptr) && got > 0)
            writeOut(std::string(buffer, got));
        CloseHandle(list);
        return 0;
    }
    if (name == L"q.exe") {
        writeOut("STAND-IN EDITOR " + (argc > 1 ? utf8(argv[argc - 1]) : std::string()) + "\r\n");
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        FlushConsoleInputBuffer(in);
        for (;;) {
            INPUT_RECORD record;
            DWORD read = 0;
            if (!ReadConsoleInputW(in, &record, 1, &read)) return 3;
            // Ctrl+C is not a key here: with the console's processed
            // input it ends the program.
            const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
            if (read == 1 && record.EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar != 3)
                break;
        }
        return 0;
    }
    return 0;
}
