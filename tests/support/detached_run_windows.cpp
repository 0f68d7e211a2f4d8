// A detached run on Windows: CreateProcessW with the command line quoted
// for CommandLineToArgvW, no console input (the null device), standard
// output and error into files of the scratch's temporary folder, read back
// once it ends.
#include <windows.h>

#include <cwchar>
#include <string>

#include "tests/support/detached_run.h"
#include "windows/command_line.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace tvterm {

namespace {

// Under wine a test may name a program by its Linux path: the Windows name
// wine gives it.
std::wstring programPath(const std::string& name) {
    std::wstring wide = windows::widen(name);
    // Only a leading slash marks a Linux path; other names go on as they are.
    if (name.empty() || name[0] != '/') return wide;
    using DosName = LPWSTR(CDECL*)(LPCSTR);
    auto dosName = reinterpret_cast<DosName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    // The export exists only under wine, so on Windows itself the lookup gives null and the name
    // stays unchanged.
    if (!dosName) return wide;
    LPWSTR dos = dosName(name.c_str());
    if (!dos) return wide;
    std::wstring out = dos;
    // Wine allocates the returned name on the process heap and leaves freeing it to the caller,
    // hence the copy first.
    HeapFree(GetProcessHeap(), 0, dos);
    return out;
}

// The system's variables a program needs, then `env`'s in their place.
std::wstring environmentBlock(const Environment& env) {
    std::wstring block;
    // The search for '=' starts at index 1 because Windows keeps per-drive folders in entries such
    // as "=C:=C:\work". That one is named "=C:"; a search from 0 would give an empty name.
    auto nameOf = [](const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); };
    std::vector<std::wstring> added;
    for (const std::string& v : env.vars) added.push_back(windows::widen(v));
    if (wchar_t* ours = GetEnvironmentStringsW()) {
        // The block is a run of null-terminated strings closed by an empty one, so each step skips
        // the text and its terminator.
        for (const wchar_t* e = ours; *e; e += std::wcslen(e) + 1) {
            std::wstring entry = e, name = nameOf(entry);
            bool replaced = false;
            // Names compare without case, as Windows treats them: a "PATH=..." from env displaces
            // the system's "Path=...".
            for (const std::wstring& a : added)
                replaced = replaced || _wcsicmp(nameOf(a).c_str(), name.c_str()) == 0;
            if (!replaced) block += entry + L'\0';
        }
        FreeEnvironmentStringsW(ours);
    }
    for (const std::wstring& a : added) block += a + L'\0';
    // One more null after the last entry's own terminator ends the block.
    return block + L'\0';
}

// A new file for a child's output, inheritable, removed when closed.
HANDLE captureFile() {
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"out", 0, name))
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // GetTempFileNameW has already created the file to reserve its name, so CREATE_ALWAYS reopens
    // it where CREATE_NEW would fail.
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::string readBack(HANDLE h) {
    std::string out;
    // An inherited handle shares its file position with this one, so after the child's writes it
    // stands at the end; without the rewind nothing would be read.
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    return out;
}

}  // namespace

std::string describe(const ExitStatus& s) {
    if (!s.ended) return "still running";
    return "exited with status " + std::to_string(s.code);
}

DetachedRun runDetached(const std::vector<std::string>& argv, const Environment& env, int timeoutMs,
                        const std::string& cwd) {
    DetachedRun run;
    // Without a program the result keeps its defaults: ended false, code -1.
    if (argv.empty()) return run;
    std::wstring program = programPath(argv[0]);
    std::vector<std::wstring> words;
    for (size_t i = 1; i < argv.size(); ++i) words.push_back(windows::widen(argv[i]));
    std::wstring line = windows::quoteCommandLine(std::wstring_view(program), words);
    std::wstring block = environmentBlock(env);

    windows::Handle out(captureFile()), err(captureFile());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    windows::Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                      OPEN_EXISTING, 0, nullptr));
    if (!out || !err || !input) {
        run.err = "cannot make the capture files";
        return run;
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = input.get();
    si.hStdOutput = out.get();
    si.hStdError = err.get();
    PROCESS_INFORMATION pi{};
    std::wstring folder = windows::widen(cwd);
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    // Inheritance must be TRUE for the three standard handles to reach the child, and the Unicode
    // flag matches the wide environment block.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(),
                        cwd.empty() ? nullptr : folder.c_str(), &si, &pi)) {
        run.err = argv[0] + ": cannot start (error " + std::to_string(GetLastError()) + ")\n";
        return run;
    }
    windows::Handle process(pi.hProcess), thread(pi.hThread);
    // A timeout of -1 converts to 0xFFFFFFFF, which is INFINITE.
    if (WaitForSingleObject(process.get(), static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        // TerminateProcess only requests the end; this wait makes sure the child is gone before
        // returning. Output captured up to then is not read back.
        WaitForSingleObject(process.get(), INFINITE);
        return run;  // status stays "still running": the run timed out
    }
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    run.status.ended = true;
    run.status.exited = true;
    // An exception code comes out negative: 0xC0000005 becomes -1073741819, still with exited set.
    run.status.code = static_cast<int>(code);
    // Reading waits until the child has ended; since files take the output, no full pipe can block
    // it meanwhile.
    run.out = readBack(out.get());
    run.err = readBack(err.get());
    return run;
}

}  // namespace tvterm
