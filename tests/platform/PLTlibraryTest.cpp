// Tests of the platform layer's library loading, its built-in system libraries and the console.
#include "PLTlibrary.h"
#include "PLTconsole.h"
#include "PLTerror.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

// Libraries are loaded, searched and freed through numeric handles, where 0 means failure and
// PLTlastError gives the reason. The built-in system libraries hand out the addresses of the
// platform layer's own functions, the console ones among them, which the last two tests call
// directly. A handle is good from its load to its one successful free.
TEST(PLTlibrary, BuiltinSystemLibrariesMatchWithoutCase) {
    const uint32_t kernel = PLTloadLibrary("KERNEL32.DLL");
    const uint32_t user = PLTloadLibrary("user32.dll");
    ASSERT_NE(0u, kernel);
    ASSERT_NE(0u, user);
    EXPECT_EQ(reinterpret_cast<void*>(&PLTgetConsoleWindow), PLTgetProcAddress(kernel, "GetConsoleWindow"));
    EXPECT_EQ(reinterpret_cast<void*>(&PLTmessageBox), PLTgetProcAddress(user, "MessageBoxA"));

    // Cleared first, so the 2 read below can only come from the failed search. MessageBoxA was
    // found in user32 above, so each library must answer for its own names only.
    PLTsetLastError(0);
    EXPECT_EQ(nullptr, PLTgetProcAddress(kernel, "MessageBoxA"));
    EXPECT_EQ(2u, PLTlastError());
    EXPECT_TRUE(PLTfreeLibrary(kernel));
    EXPECT_TRUE(PLTfreeLibrary(user));
}

TEST(PLTlibrary, HandlesAreNeverReused) {
    const uint32_t first = PLTloadLibrary("kernel32.dll");
    ASSERT_TRUE(PLTfreeLibrary(first));
    const uint32_t second = PLTloadLibrary("kernel32.dll");
    EXPECT_NE(first, second);
    // The released handle names nothing any more.
    EXPECT_FALSE(PLTfreeLibrary(first));
    EXPECT_EQ(nullptr, PLTgetProcAddress(first, "GetConsoleWindow"));
    EXPECT_TRUE(PLTfreeLibrary(second));
}

TEST(PLTlibrary, MissingLibrariesAreNotFound) {
    // An empty name, a bare name and an absolute path must all end in the same error.
    for (const char* name : {"", "libPLTnoSuchLibrary.so", "/nonexistent/libPLTnoSuchLibrary.so"}) {
        PLTsetLastError(0);
        EXPECT_EQ(0u, PLTloadLibrary(name)) << name;
        EXPECT_EQ(2u, PLTlastError()) << name;
    }
}

TEST(PLTlibrary, AFileThatIsNoLibraryIsNotReportedAsMissing) {
    // A writable array, because mkstemp puts the name it chose in place of the X's.
    char path[] = "/tmp/PLTlibraryTest.XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_NE(-1, file);
    ASSERT_EQ(12, ::write(file, "not a shared", 12));
    ::close(file);
    PLTsetLastError(0);
    EXPECT_EQ(0u, PLTloadLibrary(path));
    // The file exists, so the error must be that of a bad format and not the 2 of a missing file.
    EXPECT_EQ(PLTerrorFromErrno(ENOEXEC), PLTlastError());
    ::unlink(path);
}

TEST(PLTconsole, MessageBoxWritesCaptionAndTextToStandardError) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(PLT_IDOK, PLTmessageBox(nullptr, "line one\nline two", "CAPTION", 0));
    EXPECT_EQ("CAPTION\nline one\nline two\n", testing::internal::GetCapturedStderr());
}

TEST(PLTconsole, ConsoleWindowMeansATerminal) {
    const bool terminal = ::isatty(0) || ::isatty(1) || ::isatty(2);
    // One terminal among the three standard descriptors is enough here, while the next check looks
    // at standard input alone.
    EXPECT_EQ(terminal, PLTgetConsoleWindow() != nullptr);
    EXPECT_EQ(::isatty(0) != 0, PLTisStandardInputTerminal());
}
