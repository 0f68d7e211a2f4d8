// The Windows platform layer under wine: the pieces that decide what a
// child gets (quoting, widen/narrow, lookup, CreateProcessW) and what a
// file or folder is (DACL, CREATE_NEW, identity).
#include <windows.h>
// after windows.h, whose types they use
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "posix/files.h"
#include "posix/lookup.h"
#include "posix/process.h"
#include "posix/temp_folder.h"
#include "posix/write_record.h"
#include "tests/support/files.h"
#include "tests/support/system.h"
#include "windows/command_line.h"
#include "windows/file_identity.h"
#include "windows/system.h"
#include "windows/wide.h"

namespace {

namespace fs = std::filesystem;
using windows::narrow;
using windows::widen;

// Words that a command line could get wrong: quotes, the characters cmd.exe
// reads, blanks and tabs, backslashes before a quote and at the end, é in
// UTF-8, CP437 bytes that are no UTF-8, the empty word.
const std::vector<std::string> hardWords = {
    "plain",
    "",
    "two words",
    "tab\there",
    "say \"hi\"",
    "\"",
    "\"\"",
    "100%",
    "%PATH%",
    "a^b",
    "x&y|z<w>v",
    "C:\\dir\\",
    "C:\\dir with blank\\",
    "back\\\"quote",
    "\\\\\\\"",
    "\\\\server\\share",
    "trailing\\\\",
    "caf\xC3\xA9",
    "\x82\x8A\xDB\xB0 cp437",
    "\xFF",
    "\xC3",
    "\xED\xA0\x80",
    "-l",
    "/b",
};

// Splits a command line with the system's own parser, the one a child's arguments can be expected
// to go through, so the quoting is judged by Windows and not by a second copy of our rules. The
// words come back as bytes to compare with what went in.
std::vector<std::string> splitByWindows(const std::wstring& line) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(narrow(words[i]));
    // CommandLineToArgvW returns the array and its strings in one block, which the caller frees
    // with LocalFree once the words are copied.
    LocalFree(words);
    return out;
}

TEST(Quoting, EveryWordComesBackFromCommandLineToArgvW) {
    const std::string program = "C:\\Program Files\\a b\\grep.com";
    for (const std::string& word : hardWords) {
        // The word after it shows a quote left open: a badly quoted word would swallow "after" or
        // break into several, and the list would differ.
        std::vector<std::string> back = splitByWindows(windows::quoteCommandLine(program, {word, "after"}));
        EXPECT_EQ(back, (std::vector<std::string>{program, word, "after"})) << "word [" << word << "]";
    }
    // All the words on one line, plus one for the program's name, so an empty word that vanished
    // would show in the count.
    EXPECT_EQ(splitByWindows(windows::quoteCommandLine(program, hardWords)).size(), hardWords.size() + 1);
    // A word needing no quotes goes as it is.
    EXPECT_EQ(windows::quoteWord(L"-wil"), L"-wil");
    // An empty word needs quotes, or it would disappear between the blanks around it.
    EXPECT_EQ(windows::quoteWord(L""), L"\"\"");
    // Backslashes are special only before a quote, so both stay as they are here.
    EXPECT_EQ(windows::quoteWord(L"a\\\\b"), L"a\\\\b");
    // The blank calls for quotes, and the final backslash now stands before the closing one. It is
    // doubled, or it would escape that quote and the word would run on.
    EXPECT_EQ(windows::quoteWord(L"a b\\"), L"\"a b\\\\\"");
    // A program path cannot escape a quote within it, so no command line is made: an empty result
    // stands for the refusal.
    EXPECT_EQ(windows::quoteCommandLine(std::string_view("bad\"name"), {}), L"");
}

// Widening must lose nothing, even for bytes that are no UTF-8, since names and arguments pass
// through UTF-16 on their way to Windows and back.
TEST(Wide, BytesSurviveWidenAndNarrow) {
    std::vector<std::string> cases = hardWords;
    std::string all;
    // Every byte value in one string, 0 included, so the conversion cannot rely on a terminating
    // NUL.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    cases.push_back(all);
    cases.push_back("\xF0\x9F\x98\x80 astral");  // a surrogate pair in UTF-16
    cases.push_back("\xF0\x9F\x98");             // cut short
    cases.push_back("\xC0\xAF overlong");
    cases.push_back("\xF4\x90\x80\x80 above 10FFFF");
    cases.push_back("\xED\xB2\x80 an encoded DC80");
    // A byte that is not part of valid UTF-8 becomes a lone low surrogate, DC00h plus the byte.
    // That is why the encoded DC80 in the last case must not be decoded: as DC80 it would narrow
    // to the single byte 80h instead of its three bytes.
    for (const std::string& c : cases) EXPECT_EQ(narrow(widen(c)), c) << c;
    EXPECT_EQ(widen("caf\xC3\xA9"), L"caf\u00E9");
    // The escape in numbers: DC00h + 82h = DC82h.
    EXPECT_EQ(widen("\x82"), std::wstring(1, static_cast<wchar_t>(0xDC82)));
    EXPECT_EQ(widen("\xF0\x9F\x98\x80").size(), 2u);
    // Well-formed UTF-16 comes back from bytes the same.
    for (std::wstring w : {std::wstring(L"\u00E9\u2500\u00FF"), std::wstring(L"\xD83D\xDE00")})
        EXPECT_EQ(widen(narrow(w)), w);
}

// Gives each test a folder of its own, with the names in it built as bytes, and access to the
// probe program that serves as the child.
class Scratch : public ::testing::Test {
protected:
    support::ScratchFolder scratch{"tvrepl-win"};
    // Joined as bytes: std::filesystem on mingw converts narrow names
    // through a code page of its own, so é would not come back as it went.
    std::string path(const std::string& name) const {
        return windows::joinPath(narrow(scratch.path().wstring()), name);
    }
    // The probe has to lie in the folder posix::companionDirectory gives; the tests that start a
    // child need it there.
    static std::string probe() {
        return windows::joinPath(posix::companionDirectory(), "windows_platform_probe.exe");
    }
    void copyProbe(const std::string& to) {
        // TRUE makes the copy fail if the target exists, so a test cannot pass on a file left by
        // an earlier step.
        ASSERT_TRUE(CopyFileW(widen(probe()).c_str(), widen(to).c_str(), TRUE));
    }
};

// Only wine's ntdll exports this function, so finding it tells wine from Windows.
bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST_F(Scratch, ANameReadFromTheFolderOpensAgain) {
    // The names as bytes: é in UTF-8 with characters cmd.exe would read, and
    // a CP437 byte that is no UTF-8 (NTFS keeps its lone surrogate; wine
    // keeps names in UTF-8 on Linux, where it has none).
    std::vector<std::string> names = {"caf\xC3\xA9 & 100%.txt"};
    if (!underWine()) names.push_back("\x82t\xE9 ^x.txt");
    for (const std::string& name : names) {
        // Each name goes the whole round: created from its bytes, listed by Windows, narrowed, and
        // opened again under what came back.
        int handle = posix::fileCreateNew(path(name).c_str());
        ASSERT_GE(handle, 0) << name;
        posix::fileClose(handle);
        WIN32_FIND_DATAW found;
        HANDLE find = FindFirstFileW(widen(path("*")).c_str(), &found);
        ASSERT_NE(find, INVALID_HANDLE_VALUE);
        std::vector<std::string> listed;
        do {
            std::wstring one = found.cFileName;
            if (one != L"." && one != L"..") listed.push_back(narrow(one));
        } while (FindNextFileW(find, &found));
        FindClose(find);
        // Exactly one entry is expected, which holds because each pass erases its file before the
        // next begins.
        EXPECT_EQ(listed, std::vector<std::string>{name});
        int again = posix::fileOpen(path(name).c_str());
        EXPECT_GE(again, 0) << name;
        posix::fileClose(again);
        EXPECT_TRUE(posix::eraseFile(path(name).c_str()));
    }
}

// Folder "one" comes first in the search but holds only batch files, and "two" holds both real
// programs, so each result shows which rule decided.
TEST_F(Scratch, LookupTriesPathextInOrderAndNeverTheCurrentFolder) {
    fs::create_directories(scratch / "one");
    fs::create_directories(scratch / "two");
    fs::create_directories(scratch / "here");
    copyProbe(path("two\\tool.exe"));
    copyProbe(path("two\\tool.com"));
    copyProbe(path("here\\planted.exe"));
    support::writeFile(scratch / "one" / "tool.cmd", "@echo planted\r\n");
    support::writeFile(scratch / "one" / "tool.bat", "@echo planted\r\n");
    // The path text has an empty entry and a quoted one. The empty entry must vanish, since it
    // could otherwise mean the current folder; the quotes must come off; and the companion folder
    // goes last, whether or not it exists.
    std::vector<std::string> dirs =
        posix::searchDirectories((path("one") + ";;\"" + path("two") + "\"").c_str(), path("companion"));
    EXPECT_EQ(dirs, (std::vector<std::string>{path("one"), path("two"), path("companion")}));

    // With .EXE listed before .COM, tool.exe wins. The batch extensions stand first and would
    // match in "one", yet the search must pass over them.
    SetEnvironmentVariableW(L"PATHEXT", L".BAT;.CMD;.EXE;.COM");
    // A batch file would run through cmd.exe: never taken.
    EXPECT_EQ(posix::resolveProgram("tool", dirs), path("two\\tool.exe"));
    // Without the variable the built-in order applies, and the same lookup now finds tool.com.
    SetEnvironmentVariableW(L"PATHEXT", nullptr);
    EXPECT_EQ(posix::resolveProgram("tool", dirs), path("two\\tool.com"))
        << ".com before .exe, as DOS has it";
    // Giving the extension does not help a batch file, though tool.cmd does exist in the first
    // folder.
    EXPECT_EQ(posix::resolveProgram("tool.cmd", dirs), "");
    // Only a bare name is looked up: one with a folder or a drive in it finds nothing, even where
    // the file is there.
    EXPECT_EQ(posix::resolveProgram("..\\two\\tool.exe", dirs), "");
    EXPECT_EQ(posix::resolveProgram("C:tool.exe", dirs), "");

    // From here the current folder holds planted.exe, which Windows' own search would find; the
    // lookup must not.
    SetCurrentDirectoryW(widen(path("here")).c_str());
    EXPECT_EQ(posix::resolveProgram("planted", dirs), "");
    EXPECT_EQ(posix::resolveProgram("planted", posix::searchDirectories(".", "")), ".\\planted.exe")
        << "only where PATH names it";
    // Leaves the scratch folder, because Windows does not remove a folder that is a process's
    // current one.
    SetCurrentDirectoryW(widen(scratch.path().parent_path().string()).c_str());

    std::string exe = probe();
    EXPECT_TRUE(posix::isExecutableFile(exe));
    EXPECT_EQ(posix::companionDirectory(), posix::folderOf(exe));
}

// Runs the probe with `words`, its standard output into a file; the result
// and what it wrote.
std::pair<int, std::string> runProbe(const std::string& probe, const std::string& out,
                                     std::vector<std::string> words,
                                     const char* const* environment = nullptr) {
    // The pointers lead into words, which is a copy of this function's own and outlives the
    // child's run.
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    posix::ChildStdio stdio;
    // The output file must be new, so it may not exist when this is called; removing it at the end
    // lets a test use the same name for each run.
    stdio.output = posix::openNewFile(out.c_str(), O_WRONLY);
    int result = posix::runAndWait(probe, argv.data(), static_cast<uint16_t>(argv.size()), stdio, nullptr,
                                   environment);
    // Read only after runAndWait has returned, when the child has ended and its output is
    // complete.
    std::string written = support::readFile(out);
    std::filesystem::remove(out);
    return {result, written};
}

TEST_F(Scratch, AChildGetsEveryWordAsItWasAndItsOutputRedirected) {
    std::vector<std::string> words = {"args"};
    words.insert(words.end(), hardWords.begin(), hardWords.end());
    auto [result, written] = runProbe(probe(), path("out"), words);
    EXPECT_EQ(result, 0);
    std::string expected;
    // The probe writes each word with its length in front, so "plain" is 5:plain and the empty
    // word is 0: on a line of its own. A lost or split word cannot look like a right one.
    for (const std::string& w : hardWords) expected += std::to_string(w.size()) + ":" + w + "\n";
    EXPECT_EQ(written, expected);
}

TEST_F(Scratch, ResultsAsOnPosix) {
    EXPECT_EQ(runProbe(probe(), path("out"), {"exit", "0"}).first, 0);
    EXPECT_EQ(runProbe(probe(), path("out"), {"exit", "3"}).first, 3);
    // A program that could not be started has a result of its own, apart from the exit statuses
    // above.
    EXPECT_EQ(runProbe(path("missing.exe"), path("out"), {"exit", "0"}).first, posix::notStarted);
    support::writeFile(scratch / "script.cmd", "@echo planted > planted.txt\r\n");
    EXPECT_EQ(runProbe(path("script.cmd"), path("out"), {}).first, posix::notStarted)
        << "never through cmd.exe";
    EXPECT_FALSE(fs::exists(scratch / "planted.txt"));
    EXPECT_FALSE(fs::exists(scratch / "out")) << "the descriptor given is closed in every case";
}

TEST_F(Scratch, EnvironmentAdditionsReplaceOursByName) {
    SetEnvironmentVariableW(L"TVREPL_PROBE_VALUE", L"ours");
    // Spelled in lower case on purpose: Windows compares the names of variables without case, so
    // this must replace the value set above and not stand beside it.
    const char* const extra[] = {"tvrepl_probe_value=caf\xC3\xA9 & 100%", nullptr};
    EXPECT_EQ(runProbe(probe(), path("out"), {"env", "TVREPL_PROBE_VALUE"}, extra).second,
              "caf\xC3\xA9 & 100%");
    // Without additions the child gets our own value again, which shows that the run before did
    // not alter our environment.
    EXPECT_EQ(runProbe(probe(), path("out"), {"env", "TVREPL_PROBE_VALUE"}).second, "ours");
    SetEnvironmentVariableW(L"TVREPL_PROBE_VALUE", nullptr);
}

// A process handle is signalled once the process ends, so a wait of zero that times out means it
// still runs. A pid that cannot be opened counts as not running.
bool processRuns(DWORD pid) {
    windows::Handle h(OpenProcess(SYNCHRONIZE, FALSE, pid));
    return h && WaitForSingleObject(h.get(), 0) == WAIT_TIMEOUT;
}

// The probe starts a process of its own and writes that one's pid to a file. The test then signals
// only the child and expects both to end.
TEST_F(Scratch, StoppingTheChildStopsItsWholeTree) {
    std::string pidFile = path("grandchild");
    const char* words[] = {"tree", pidFile.c_str()};
    pid_t child = posix::startInOwnGroup(probe(), words, 2, posix::ChildStdio{});
    ASSERT_GT(child, 0);
    EXPECT_EQ(posix::runningChild(), child);
    EXPECT_TRUE(posix::runningChildHasOwnGroup());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The child runs alongside us, so the file is polled until it has text, for 30 seconds at
    // most.
    while (support::readFile(pidFile).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    DWORD grandchild = static_cast<DWORD>(std::stoul(support::readFile(pidFile, "0")));
    // The checks on the grandchild mean something only with a real pid, so 0 ends the test here.
    ASSERT_NE(grandchild, 0u);
    EXPECT_TRUE(processRuns(grandchild));
    EXPECT_FALSE(posix::childEnded(child));
    // Taken while the child still runs; the pair of pid and start time is what later tells this
    // child from another process given the same pid.
    unsigned long long start = posix::processStartTime(child);
    EXPECT_NE(start, 0u);
    EXPECT_FALSE(posix::processGone(child, start));

    EXPECT_TRUE(posix::signalRunningChild(SIGTERM));
    EXPECT_TRUE(posix::childEndsWithin(child, 10000));
    // A stopped child reports as under a POSIX shell: 128 + 15 = 143 for SIGTERM. Collecting it
    // here also clears the running child, which the next check and the last one rely on.
    EXPECT_EQ(posix::finishChild(child), 128 + SIGTERM);
    EXPECT_EQ(posix::runningChild(), 0);
    // The grandchild may be gone already, in which case opening it fails and that counts as
    // stopped. Otherwise it has ten seconds, as the end of the tree need not be complete when the
    // child's is.
    windows::Handle g(OpenProcess(SYNCHRONIZE, FALSE, grandchild));
    EXPECT_TRUE(!g || WaitForSingleObject(g.get(), 10000) == WAIT_OBJECT_0)
        << "the grandchild is stopped too";
    EXPECT_TRUE(posix::processGone(child, start));
    EXPECT_FALSE(posix::signalRunningChild(SIGTERM)) << "no child runs";
}

TEST(TempFolder, PrivateToTheUserAndGoneAfter) {
    // Asking for a path makes the private folder, but not the file: that is created further down.
    const char* list = posix::tempFilePath("tvrepl", "$grep.lst");
    ASSERT_NE(list, nullptr);
    // Kept as a copy, since after the removal tempFolder gives null and the name is still needed
    // to check that the folder is gone.
    std::string folder = posix::tempFolder();
    EXPECT_EQ(posix::folderOf(list), folder);
    char base[4096];
    ASSERT_TRUE(posix::tempBase(nullptr, base, sizeof base));
    EXPECT_EQ(posix::folderOf(folder), base);

    // What the folder is made with: a protected DACL, this user alone.
    windows::PrivateSecurity security;
    ASSERT_NE(security.attributes(), nullptr);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(security.attributes()->lpSecurityDescriptor, &control, &revision);
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited from the folder above";
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(security.attributes()->lpSecurityDescriptor, &present, &dacl, &defaulted);
    // Both are needed: a descriptor without a DACL, or with a null one, lets everyone in.
    ASSERT_TRUE(present && dacl);
    // One entry, checked below to be the user's, means that nobody else is granted access.
    ASSERT_EQ(dacl->AceCount, 1u);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    EXPECT_EQ(static_cast<ACE_HEADER*>(ace)->AceType, ACCESS_ALLOWED_ACE_TYPE);
    // The flags pass the entry on to files and folders made inside, so they get the same access
    // without settings of their own.
    EXPECT_EQ(static_cast<ACE_HEADER*>(ace)->AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    std::vector<unsigned char> user = windows::currentUserSid();
    // SidStart is the first part of the SID stored within the entry, so its address is the address
    // of the whole SID.
    EXPECT_TRUE(EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, user.data()));
    // What the folder has now: none but this user (and the system, which
    // wine adds to every DACL it reports) may reach it.
    windows::Handle made(CreateFileW(widen(folder).c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    EXPECT_TRUE(windows::privateToCurrentUser(made.get()));
    EXPECT_TRUE(windows::ownedByCurrentUser(made.get()));
    // Closed before the folder is removed below, as Windows may keep a name in place while a
    // handle to it is open.
    made.reset();
    // An open folder is not private.
    support::ScratchFolder open("tvrepl-open");
    windows::Handle plain(CreateFileW(open.path().wstring().c_str(), READ_CONTROL,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    EXPECT_FALSE(windows::privateToCurrentUser(plain.get()));
    plain.reset();

    int handle = posix::fileCreateNew(list);
    ASSERT_GE(handle, 0);
    posix::fileClose(handle);
    windows::Handle file(
        CreateFileW(widen(list).c_str(), READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(windows::privateToCurrentUser(file.get()));
    file.reset();
    EXPECT_TRUE(posix::isTempFile(list));
    // Whatever name reaches it: a second name is the same file, the same
    // bytes in another file are not.
    support::ScratchFolder elsewhere("tvrepl-names");
    // A hard link is a second name for one file and works only within a volume, so this folder has
    // to lie on the same one as the temporary folder.
    ASSERT_TRUE(CreateHardLinkW((elsewhere / "second").wstring().c_str(), widen(list).c_str(), nullptr));
    support::writeFile(elsewhere / "copy", support::readFile(list));
    EXPECT_TRUE(posix::isTempFile((elsewhere / "second").string().c_str()));
    EXPECT_FALSE(posix::isTempFile((elsewhere / "copy").string().c_str()));
    fs::remove(elsewhere / "second");
    posix::removeTempFolder();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(posix::tempFolder(), nullptr);
}

TEST_F(Scratch, NewFilesAreNewOnlyAndNeverMadeThroughALink) {
    support::writeFile(scratch / "taken", "the user's");
    // Creation must fail for a name that is taken, with the errno a POSIX caller expects, and must
    // leave the content alone.
    EXPECT_EQ(posix::fileCreateNew(path("taken").c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(support::readFile(scratch / "taken"), "the user's");

    int fresh = posix::fileCreateNew(path("fresh").c_str());
    ASSERT_GE(fresh, 0);
    EXPECT_EQ(posix::fileWriteByte(fresh, 'x'), 1);
    posix::fileClose(fresh);
    EXPECT_EQ(support::readFile(scratch / "fresh"), "x");

    support::writeFile(scratch / "target", "kept");
    // Windows may refuse to make symbolic links to an ordinary user. The checks above have run by
    // then; only those on links are skipped.
    if (!support::makeFileLink(path("target"), path("link"))) GTEST_SKIP() << "no symbolic links here";
    EXPECT_EQ(posix::openNewFile(path("link").c_str(), O_WRONLY), -1);
    // The dangling link is the harder case: its target does not exist, so a creation that followed
    // the link would succeed and make "absent".
    ASSERT_TRUE(support::makeFileLink(path("absent"), path("dangling")));
    EXPECT_EQ(posix::openNewFile(path("dangling").c_str(), O_WRONLY), -1);
    EXPECT_FALSE(fs::exists(scratch / "absent")) << "nothing made where a link points";
    EXPECT_EQ(support::readFile(scratch / "target"), "kept");
}

TEST_F(Scratch, KindsAndIdentities) {
    support::writeFile(scratch / "file", "f");
    support::writeFile(scratch / "copy", "f");
    fs::create_directory(scratch / "folder");
    ASSERT_TRUE(CreateHardLinkW(widen(path("second name")).c_str(), widen(path("file")).c_str(), nullptr));
    EXPECT_EQ(posix::fileKind(path("file").c_str()), posix::FileKind::regular);
    EXPECT_EQ(posix::fileKind(path("folder").c_str()), posix::FileKind::other);
    EXPECT_EQ(posix::fileKind(path("missing").c_str()), posix::FileKind::none);
    // NUL opens like a file under any folder, so it has to be recognised as a device and not as
    // something regular.
    EXPECT_EQ(posix::fileKind("NUL"), posix::FileKind::other);
    EXPECT_EQ(posix::fileOpenRead("NUL"), -1) << "a device is no file to read";
    int handle = posix::fileOpenRead(path("file").c_str());
    EXPECT_GE(handle, 0);
    posix::fileClose(handle);

    windows::FileIdentity a, b, c;
    ASSERT_TRUE(windows::fileIdentity(path("file"), a));
    ASSERT_TRUE(windows::fileIdentity(path("second name"), b));
    ASSERT_TRUE(windows::fileIdentity(path("copy"), c));
    EXPECT_EQ(a, b) << "one file, two names";
    EXPECT_NE(a, c) << "the same bytes in another file";

    std::string data;
    EXPECT_EQ(posix::readRegularFile(path("folder").c_str(), 100, data), posix::WholeFile::notRegular);
    // The file holds one byte: a limit of 0 is exceeded, while a limit of 100 lets the whole
    // content through.
    EXPECT_EQ(posix::readRegularFile(path("file").c_str(), 0, data), posix::WholeFile::tooLarge);
    EXPECT_EQ(posix::readRegularFile(path("file").c_str(), 100, data), posix::WholeFile::read);
    EXPECT_EQ(data, "f");

    if (!support::makeFileLink(path("file"), path("link"))) GTEST_SKIP() << "no symbolic links here";
    EXPECT_EQ(posix::fileKind(path("link").c_str()), posix::FileKind::linkToRegular);
    EXPECT_EQ(posix::fileOpenRead(path("link").c_str()), -1) << "not through a link, as O_NOFOLLOW";
    windows::FileIdentity link;
    // With false the link is not followed, so the identity is its own; the default, used two lines
    // on, follows it to the file.
    ASSERT_TRUE(windows::fileIdentity(path("link"), link, false));
    EXPECT_NE(a, link) << "the link itself is another";
    ASSERT_TRUE(windows::fileIdentity(path("link"), link));
    EXPECT_EQ(a, link) << "what it leads to";
}

TEST(Processes, GoneByPidAndStartTime) {
    pid_t self = static_cast<pid_t>(GetCurrentProcessId());
    unsigned long long start = posix::processStartTime(self);
    EXPECT_NE(start, 0u);
    EXPECT_EQ(posix::processStartTime(self), start) << "the same process, the same time";
    EXPECT_FALSE(posix::processGone(self, start));
    // A pid can be given out again, so the same pid with another start time means that the process
    // first meant has ended.
    EXPECT_TRUE(posix::processGone(self, start + 1)) << "another process with our pid";
    EXPECT_TRUE(posix::processGone(0x7FFFFFF0, start)) << "no process has that pid";
    // 0 stands for no such process, which is why the tests above insist on a start time other than
    // 0.
    EXPECT_EQ(posix::processStartTime(0x7FFFFFF0), 0u);
    // Pid 0 is not reported gone, even with a start time that belongs to another process.
    EXPECT_FALSE(posix::processGone(0, start));
}

TEST(Paths, FoldersOfWindowsPaths) {
    EXPECT_EQ(posix::folderOf("C:\\a\\b.txt"), "C:\\a");
    // The root keeps its backslash: "C:" alone would mean the current folder of that drive.
    EXPECT_EQ(posix::folderOf("C:\\b.txt"), "C:\\");
    EXPECT_EQ(posix::folderOf("a/b.txt"), "a");
    EXPECT_EQ(posix::folderOf("b.txt"), ".");
    EXPECT_EQ(posix::folderOf("\\b.txt"), "\\");
}

TEST_F(Scratch, WriteRecordsOfDeadRunsAreTidied) {
    // Points the state folder into the scratch folder, so that the tidying below sees only the
    // records planted here and not the user's.
    SetEnvironmentVariableW(L"LOCALAPPDATA", widen(path("local")).c_str());
    fs::create_directory(scratch / "local");
    std::string error;
    std::string state = posix::stateFolder(error);
    EXPECT_EQ(state, path("local\\tvrepl")) << error;
    support::writeFile(scratch / "copy", "new content");
    support::writeFile(scratch / "old", "old content");
    {
        // The inner block matters: the record is ended by its destructor, and the check after the
        // block expects its file to be gone.
        posix::WriteRecord record;
        ASSERT_TRUE(record.begin(posix::WriteRecord::Copy::replacement, path("copy"), path("file"), error))
            << error;
        EXPECT_TRUE(record.active());
    }
    EXPECT_TRUE(fs::is_empty(state)) << "an ended record goes";
    // Records a run that is gone left: our pid, with a start time that is
    // not ours (a later process got the pid).
    auto plant = [&](const std::string& name, char kind, const std::string& copy) {
        // The fields of a record, each ended by a NUL: kind, pid, start time, the copy and the
        // file it was for. The start time here is 1, so the pid is ours but the run counts as
        // dead.
        std::string bytes = std::string(1, kind) + '\0' + std::to_string(GetCurrentProcessId()) + '\0' + "1" +
                            '\0' + copy + '\0' + path("file") + '\0';
        support::writeFile(fs::path(state) / name, bytes);
    };
    // The two kinds have opposite fates. The copy of kind n is new content that was never put in
    // place, so it goes along with its record. The copy of kind o may be the only one left of the
    // user's old content, so it stays and is reported.
    plant("write-aaaaaa", 'n', path("copy"));
    plant("write-bbbbbb", 'o', path("old"));
    std::vector<std::string> reports = posix::tidyAfterDeadRuns();
    EXPECT_FALSE(fs::exists(scratch / "copy"));
    EXPECT_FALSE(fs::exists(fs::path(state) / "write-aaaaaa"));
    EXPECT_EQ(support::readFile(scratch / "old"), "old content") << "old content is never removed";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(path("old")), std::string::npos);
    // The record stays as long as the old content does, so the copy is not forgotten after one
    // report.
    EXPECT_TRUE(fs::exists(fs::path(state) / "write-bbbbbb"));
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
}

TEST_F(Scratch, FoldersOfDeadRunsAreRemovedOnly) {
    char base[4096];
    ASSERT_TRUE(posix::tempBase(path("").c_str(), base, sizeof base));
    EXPECT_EQ(std::string(base), scratch.path().string());
    // A live run's (ours) and a dead one's (a start time that is not ours).
    std::string live = "tvrepl-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(posix::processStartTime(static_cast<pid_t>(GetCurrentProcessId()))) +
                       "-abcdef";
    // The name carries pid and start time: with our pid and the time 1, it belongs to a run that
    // has ended.
    std::string dead = "tvrepl-" + std::to_string(GetCurrentProcessId()) + "-1-abcdef";
    std::string other = "tvrepl-" + std::to_string(GetCurrentProcessId()) + "-2-abcdef";
    windows::PrivateSecurity security;
    // Both get the private descriptor, so the start time in the name is all that sets them apart.
    for (const std::string& name : {live, dead})
        ASSERT_TRUE(CreateDirectoryW(widen(path(name)).c_str(), security.attributes()));
    fs::create_directory(scratch / other);  // dead too, but not private: not ours to judge
    // Something inside the dead folder, so that its removal has to cover the content too.
    support::writeFile(scratch / dead / "$grep.lst", "x");
    // The list of prefixes ends with a null pointer.
    const char* const prefixes[] = {"tvrepl", nullptr};
    posix::removeFoldersOfDeadRuns(prefixes, path("").c_str());
    EXPECT_TRUE(fs::exists(scratch / live));
    EXPECT_FALSE(fs::exists(scratch / dead));
    EXPECT_TRUE(fs::exists(scratch / other));
}

TEST_F(Scratch, EraseFileRemovesReadOnlyFilesAndCountsMissingOnesGone) {
    support::writeFile(scratch / "ro", "x");
    // DeleteFileW refuses a read-only file, so eraseFile has to deal with the attribute itself.
    SetFileAttributesW(widen(path("ro")).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(posix::eraseFile(path("ro").c_str()));
    EXPECT_FALSE(fs::exists(scratch / "ro"));
    // The result tells whether the name is gone, not whether this call removed it, so a missing
    // file is a success.
    EXPECT_TRUE(posix::eraseFile(path("never").c_str()));
    fs::create_directory(scratch / "dir");
    // A folder is left alone, even an empty one, and the call reports failure.
    EXPECT_FALSE(posix::eraseFile(path("dir").c_str()));
}

}  // namespace
