// Tests of loading a library at run time and binding its functions.
#include "COLdll.h"
#include "COLerror.h"
#include "TestExecutableDirectory.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

using AddFunction = int (*)(int, int);

// Whether the loader still holds the library (asked without loading it).
bool isLoaded(const std::string& path) {
    // RTLD_NOLOAD gives a handle only if the library is already resident, but that handle adds a
    // reference. It has to be closed again, or the question itself would keep the library loaded.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    ::dlclose(handle);
    return true;
}

// A copy of the test library under another name in a directory of its own.
class COLdllCopy : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/COLdllTest.XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        Directory = pattern;
        Copy = Directory + "/libCOLcopy.so";
        // The loader treats a separate file as a separate library, so isLoaded(Copy) is not
        // affected by other tests holding COL_TEST_LIBRARY.
        std::filesystem::copy_file(COL_TEST_LIBRARY, Copy);
    }
    void TearDown() override { std::filesystem::remove_all(Directory); }

    std::string Directory;
    std::string Copy;
};

} // namespace

TEST(COLdll, BindsAnExportAndGivesNullForAMissingOne) {
    COLdll library;
    EXPECT_EQ(nullptr, library.getProcAddress("COLtestLibraryAdd")); // nothing loaded yet
    library.loadLibrary(COL_TEST_LIBRARY);
    auto add = reinterpret_cast<AddFunction>(library.getProcAddress("COLtestLibraryAdd"));
    // Fatal, so that a null pointer is never called on the next line.
    ASSERT_NE(nullptr, add);
    EXPECT_EQ(5, add(2, 3));
    EXPECT_EQ(nullptr, library.getProcAddress("COLtestLibraryMissing"));
}

TEST(COLdll, ADecoratedNameFallsBackToItsUndecoratedExport) {
    COLdll library;
    library.loadLibrary(COL_TEST_LIBRARY);
    const void* plain = library.getProcAddress("COLtestLibraryAdd");
    // One leading underscore, an "@8" suffix, or both may be dropped to reach the export, and the
    // address must be the same as for the plain name.
    for (const char* name : {"_COLtestLibraryAdd@8", "_COLtestLibraryAdd", "COLtestLibraryAdd@8"}) {
        EXPECT_EQ(plain, library.getProcAddress(name)) << name;
    }
    // Names that must stay unresolved: an absent export, a suffix that is not a number, a second
    // underscore that leaves "_COLtestLibraryAdd", and one with nothing left between the
    // decorations.
    for (const char* name :
         {"_COLtestLibraryMissing@8", "_COLtestLibraryAdd@x", "__COLtestLibraryAdd@8", "_@4"}) {
        EXPECT_EQ(nullptr, library.getProcAddress(name)) << name;
    }
}

TEST(COLdll, BareNameIsFoundBesideTheExecutable) {
    COLdll library;
    library.loadLibrary(COL_TEST_LIBRARY_NAME);
    EXPECT_NE(nullptr, library.getProcAddress("COLtestLibraryAdd"));
}

TEST(COLdll, BareNameFollowsTheNamedExecutableDirectory) {
    TestExecutableDirectory directory;
    COLdll library;
    // Failing before the file exists proves that the later success comes from the copy placed in
    // this directory. It also shows that the same object can load after a failed attempt.
    EXPECT_THROW(library.loadLibrary("libCOLmoved.so"), COLerror);
    std::filesystem::copy_file(COL_TEST_LIBRARY, directory / "libCOLmoved.so");
    library.loadLibrary("libCOLmoved.so");
    EXPECT_NE(nullptr, library.getProcAddress("COLtestLibraryAdd"));
}

TEST(COLdll, MissingLibraryThrowsTheSystemError) {
    COLdll library;
    try {
        library.loadLibrary("libCOLnoSuchLibrary.so");
        FAIL() << "a missing library was loaded";
    } catch (const COLerror& error) {
        const std::string description = error.Description();
        // Position 0 means the description starts with this text. The line number that follows is
        // not compared, so edits to COLdll.cpp do not break the test.
        EXPECT_EQ(0u, description.find("Unable to load library: libCOLnoSuchLibrary.so on line "))
            << description;
        EXPECT_NE(std::string::npos, description.find(" in COL/COLdll.cpp - ")) << description;
        // The expected ending is 47 characters long: 3 for the dash and its spaces, 42 for the
        // sentence and 2 for the line end.
        EXPECT_EQ(" - The system cannot find the file specified.\r\n",
                  description.substr(description.size() - 47));
        EXPECT_EQ(2u, error.Code());
    }
    EXPECT_EQ(nullptr, library.getProcAddress("COLtestLibraryAdd"));
}

TEST_F(COLdllCopy, CurrentDirectoryIsNeverSearched) {
    // The working directory belongs to the whole process. Both loads catch COLerror and the
    // results are checked only after it is restored, so a failure here does not move later tests.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(Directory);
    COLdll bareName;
    COLdll withDirectory;
    // Stays 0 if the bare name loads after all, which then fails the comparison with 2.
    uint32_t code = 0;
    try {
        bareName.loadLibrary("libCOLcopy.so");
    } catch (const COLerror& error) {
        code = error.Code();
    }
    try {
        // A path with a directory is taken as given.
        withDirectory.loadLibrary("./libCOLcopy.so");
    } catch (const COLerror& error) {
        ADD_FAILURE() << error.Description();
    }
    std::filesystem::current_path(before);
    EXPECT_EQ(2u, code);
    EXPECT_NE(nullptr, withDirectory.getProcAddress("COLtestLibraryAdd"));
}

TEST_F(COLdllCopy, LoadingAgainOrEndingReleasesTheLibraryHeld) {
    {
        COLdll library;
        library.loadLibrary(Copy.c_str());
        EXPECT_TRUE(isLoaded(Copy));
        // Loading a second library must drop the reference to the first. Copy is then loaded again
        // so that the end of the scope has something to release.
        library.loadLibrary(COL_TEST_LIBRARY);
        EXPECT_FALSE(isLoaded(Copy));
        library.loadLibrary(Copy.c_str());
        EXPECT_TRUE(isLoaded(Copy));
    }
    EXPECT_FALSE(isLoaded(Copy));

    COLdll library;
    library.loadLibrary(Copy.c_str());
    library.freeLibrary();
    EXPECT_FALSE(isLoaded(Copy));
    library.freeLibrary(); // nothing held: nothing to do
    EXPECT_EQ(nullptr, library.getProcAddress("COLtestLibraryAdd"));
}

TEST(COLdll, CountedReferencesDeleteIt) {
    // Created with new because Release deletes the object when the count returns to zero; the one
    // AddRef is matched by the one Release.
    COLdll* library = new COLdll;
    library->loadLibrary(COL_TEST_LIBRARY);
    library->AddRef();
    library->Release(); // deleted here; AddressSanitizer reports a leak otherwise
}
