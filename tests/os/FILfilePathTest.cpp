// Tests of the path parser: parts, resolution, relative paths and sub-paths.
#include "FILfilePath.h"
#include "COLerror.h"
#include "FILutils.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Joins with "|" instead of "/", so that the borders between the parsed parts stay visible and a
// separator left inside a part would show.
std::string joinedDirectories(const FILfilePath& path) {
    std::string joined;
    for (unsigned i = 0; i < path.countOfDir(); ++i) {
        joined += std::string(i ? "|" : "") + path.directory(i);
    }
    return joined;
}

std::string complete(FILfilePath& path) {
    COLstring out;
    path.completeFilePath(out);
    return out.c_str();
}

} // namespace

TEST(FILfilePath, PartsOfParsedPaths) {
    struct Case {
        const char* current; // the current directory, or null for none
        const char* input;
        const char* directories; // joined by "|"
        const char* name;
        const char* extension;
        const char* completePath;
    } cases[] = {
        {nullptr, "/a/b/x.y.z", "a|b", "x.y", "z", "/a/b/x.y.z"},
        // "\" is read as the separator.
        {nullptr, "\\a\\b\\x.y.z", "a|b", "x.y", "z", "/a/b/x.y.z"},
        {nullptr, "/a\\b/x.y.z", "a|b", "x.y", "z", "/a/b/x.y.z"},
        // A path ending with a separator names a directory.
        {nullptr, "/a/b/", "a|b", "", "", "/a/b/"},
        {nullptr, "/", "", "", "", "/"},
        // A leading dot belongs to the name.
        {nullptr, "/home/.profile", "home", ".profile", "", "/home/.profile"},
        {nullptr, "/home/.profile.bak", "home", ".profile", "bak", "/home/.profile.bak"},
        {nullptr, "/a/noext", "a", "noext", "", "/a/noext"},
        {nullptr, "/a/trailing.", "a", "trailing", "", "/a/trailing"},
        // Relative paths go below the current directory.
        {"/w", "x.y", "w", "x", "y", "/w/x.y"},
        {"/w/", "d/x.y", "w|d", "x", "y", "/w/d/x.y"},
        {"\\w\\v\\", "..\\x.y", "w", "x", "y", "/w/x.y"},
        {"/w", "", "w", "", "", "/w/"},
        // A rooted path ignores the current directory.
        {"/w", "/r/x.y", "r", "x", "y", "/r/x.y"},
        // "." and empty parts go; ".." takes the directory before it.
        {nullptr, "/a/./b/../c/f.txt", "a|c", "f", "txt", "/a/c/f.txt"},
        {nullptr, "/a//b///f", "a|b", "f", "", "/a/b/f"},
        // Two leading separators are one: no share names here.
        {nullptr, "\\\\s\\h\\d\\f.txt", "s|h|d", "f", "txt", "/s/h/d/f.txt"},
        // ":" is an ordinary character.
        {"/w", "c:/a/x", "w|c:|a", "x", "", "/w/c:/a/x"},
        {nullptr, "/a:b/c:d", "a:b", "c:d", "", "/a:b/c:d"},
    };
    for (const Case& c : cases) {
        // A new object for each case, so that no current directory carries over into the cases
        // that set none.
        FILfilePath path;
        if (c.current) {
            // Has to come before setFileName, which resolves a relative input against the current
            // directory while it parses.
            path.setCurrentDirectory(c.current);
        }
        path.setFileName(c.input);
        SCOPED_TRACE(c.input);
        // No input yields a volume, not even "c:/a/x" or one with two leading separators.
        EXPECT_STREQ("", path.volume());
        EXPECT_EQ(c.directories, joinedDirectories(path));
        EXPECT_STREQ(c.name, path.filename());
        EXPECT_STREQ(c.extension, path.extension());
        // The path is put together from its parts, not kept as typed, which is why "/a/trailing."
        // comes back without its dot.
        EXPECT_EQ(c.completePath, complete(path));
        EXPECT_EQ(std::string(c.name).empty() && std::string(c.extension).empty(), path.isDirectory());
        // Without arguments subFilePath covers the whole path.
        EXPECT_EQ(std::string(c.completePath), path.subFilePath().c_str());
    }
}

TEST(FILfilePath, ClimbingAboveTheRootIsUnresolvable) {
    const char* inputs[] = {"/../f", "/a/../../f", "\\..\\x"};
    for (const char* input : inputs) {
        FILfilePath path;
        // A good parse comes first, so that the effect of the failed one can be seen.
        path.setFileName("/kept/name.txt");
        try {
            // In "/a/../../f" the first ".." takes a and the second finds nothing left to take.
            // The parse throws rather than stopping at the root.
            path.setFileName(input);
            ADD_FAILURE() << input;
        } catch (const COLerror& error) {
            EXPECT_STREQ("Unable to resolve", error.Description()) << input;
            EXPECT_EQ(0x80000100u, error.Code());
            EXPECT_EQ(0u, error.line());
        }
        // The earlier parse stays.
        EXPECT_EQ("/kept/name.txt", complete(path));
    }
    // Relative paths climb from the current directory: one level up is fine, two are not.
    FILfilePath path;
    path.setCurrentDirectory("/w");
    // From /w the ".." takes w and leaves /x; the "../../x" below needs one directory more than
    // there is.
    path.setFileName("../x");
    EXPECT_EQ("/x", complete(path));
    EXPECT_THROW(path.setFileName("../../x"), COLerror);
}

TEST(FILfilePath, RelativePathsStartFromTheWorkingDirectoryByDefault) {
    COLstring cwd;
    FILgetCurrentWorkingDir(cwd);
    FILfilePath path;
    path.setFileName("some/file.txt");
    // The name is added with no separator between, so this also relies on the working directory's
    // text ending in "/".
    EXPECT_EQ(std::string(cwd.c_str()) + "some/file.txt", complete(path));
}

TEST(FILfilePath, DirectoryTexts) {
    FILfilePath path;
    // Before any parse the directory text is already the root, not empty.
    EXPECT_STREQ("/", path.directory());
    path.setFileName("/a/b/x.y");
    EXPECT_STREQ("/a/b/", path.directory());
    COLstring out("dropped");
    // The two calls treat their output differently: fullDirectory replaces what the string held,
    // while fullFilename adds to it, so "dropped" goes and "keep:" stays.
    path.fullDirectory(out);
    EXPECT_STREQ("/a/b/", out.c_str());
    out = "keep:";
    path.fullFilename(out);
    EXPECT_STREQ("keep:x.y", out.c_str());
    // Each parse builds the text anew.
    path.setFileName("/c/");
    EXPECT_STREQ("/c/", path.directory());
    // "/c/" has a single directory, at index 0, so index 1 is out of range and throws.
    EXPECT_THROW(path.directory(1), COLerror);
    EXPECT_THROW(path.setFileName(nullptr), COLerror);
}

TEST(FILfilePath, Extensions) {
    FILfilePath path;
    path.setFileName("/d/name");
    // defaultExtension fills in an extension only where there is none, so "txt" changes nothing
    // below; forceExtension replaces the one present. Both take the text without its dot, which
    // the complete path adds.
    path.defaultExtension("xml");
    EXPECT_EQ("/d/name.xml", complete(path));
    path.defaultExtension("txt");
    EXPECT_STREQ("xml", path.extension());
    path.forceExtension("bak");
    EXPECT_EQ("/d/name.bak", complete(path));
}

// The directories both paths start with are dropped, each one left in the reference becomes "../",
// and "./" stands in when none is left. From "/a/b/c/" to "/x/f" nothing is shared, which gives
// three "../" and then x/f. A file name at the end of the reference does not count.
TEST(FILfilePath, PathsRelativeToAReference) {
    struct Case {
        const char* reference;
        const char* path;
        const char* expected;
    } cases[] = {
        {"/a/b/", "/a/b/f.txt", "./f.txt"},    {"/a/b/ref.txt", "/a/b/f.txt", "./f.txt"},
        {"/a/b/", "/a/f.txt", "../f.txt"},     {"/a/b/", "/a/b/c/d/f.txt", "./c/d/f.txt"},
        {"/a/b/", "/a/c/f.txt", "../c/f.txt"}, {"/a/b/c/", "/x/f", "../../../x/f"},
        {"/a/b/c/", "/f", "../../../f"},
    };
    for (const Case& c : cases) {
        FILfilePath path;
        path.setFileName(c.path);
        path.setRelativeReferencePath(c.reference);
        COLstring out;
        path.relativePath(out);
        EXPECT_STREQ(c.expected, out.c_str()) << c.reference << " " << c.path;
    }
    FILfilePath lone;
    lone.setFileName("/f");
    COLstring out;
    // No reference path was set, and there is no default for it: the call throws.
    EXPECT_THROW(lone.relativePath(out), COLerror);
}

// With n directories, -1 is the leading "/", 0 to n - 1 are the directories with their separators,
// n is the name, n + 1 the dot and n + 2 the extension. Here 0 is "a/", 1 is "b/", 2 is "x", 3 is
// "." and 4 is "y"; -2 and 5 add no text.
TEST(FILfilePath, SubPaths) {
    FILfilePath path;
    path.setFileName("/a/b/x.y"); // n = 2: parts -2 .. 5
    struct Case {
        int start;
        int end;
        const char* expected;
    } cases[] = {
        {-2, 0x7FFFFFFF, "/a/b/x.y"},
        {-2, 5, "/a/b/x.y"},
        {2, 2, "x"},
        {0, 1, "a/b/"},
        {-1, 0, "/a/"},
        {-1, -1, "/"},
        {3, 4, ".y"},
        // Counted from 0x7FFFFFFF down: the extension, the dot, the name.
        {0x7FFFFFFF, 0x7FFFFFFF, "y"},
        {0x7FFFFFFF - 2, 0x7FFFFFFF, "x.y"},
        {5, 5, ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.expected, path.subFilePath(c.start, c.end).c_str()) << c.start << ".." << c.end;
    }
    // With a start alone the result is that one part, not the rest of the path.
    EXPECT_STREQ("x", path.subFilePath(2).c_str());

    FILfilePath noExtension;
    noExtension.setFileName("/a/x");
    // The range takes in the dot's place, but without an extension no dot is written: the result
    // is "x", not "x.".
    EXPECT_STREQ("x", noExtension.subFilePath(1, 0x7FFFFFFF).c_str());
}

// An index outside -2 .. n + 3 is read as counted from 0x7FFFFFFF and turned into index -
// 0x7FFFFFFF + n + 2, and the messages show the turned value. For 6 that is 6 - 2147483647 + 4 =
// -2147483637, and 0x7FFFFFFF itself becomes 4. The order of start and end is compared after this
// step, hence "Start index of 4" in the last case.
TEST(FILfilePath, SubPathBounds) {
    FILfilePath path;
    path.setFileName("/a/b/x.y"); // n = 2: parts -2 .. 5, and 0x7FFFFFFF - 4 .. 0x7FFFFFFF
    struct Case {
        int start;
        int end;
        const char* message;
    } cases[] = {
        {6, 6, "Start index of -2147483637 not within bounds of [-1, 5]."},
        {0, 6, "End index of -2147483637 not within bounds of [-1, 5]."},
        {-3, 0, "Start index of -2147483646 not within bounds of [-1, 5]."},
        {2, 1, "Start index of 2 is greater than end index of 1."},
        {0x7FFFFFFF, 0, "Start index of 4 is greater than end index of 0."},
    };
    for (const Case& c : cases) {
        try {
            path.subFilePath(c.start, c.end);
            // Reached only when nothing was thrown; without it such a case would pass unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const COLerror& error) {
            EXPECT_STREQ(c.message, error.Description());
            EXPECT_EQ(0x80000201u, error.Code());
        }
    }
}

TEST(FILfilePath, ShortPathIsThePathItself) {
    COLstring cwd;
    FILgetCurrentWorkingDir(cwd);
    FILfilePath path;
    // The working directory is used because it is sure to exist, which shortFilePath requires.
    path.setFileName(cwd.c_str());
    COLstring out;
    path.shortFilePath(out);
    EXPECT_STREQ(cwd.c_str(), out.c_str());

    path.setFileName("/no/such/kova/file.txt");
    try {
        path.shortFilePath(out);
        ADD_FAILURE();
    } catch (const COLerror& error) {
        // find giving 0 means that the description starts with this text; whatever follows it is
        // left open.
        EXPECT_EQ(0, std::string(error.Description())
                         .find("GetShortPath failed (Hint: the file needs to actually exist for this "
                               "function to work.)"));
        EXPECT_EQ(2u, error.Code());
    }
}
