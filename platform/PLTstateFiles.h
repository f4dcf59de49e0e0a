// PLTstateFiles.h - where the platform layer keeps the state it stands in for, and how it writes it.
//
// The registry, the service database, the services' run states and the event log live in their
// real places (/var/lib/kova, /etc/systemd/system, /run/kova), or below the directory named by the
// environment variable KOVA_PLATFORM_ROOT when it is set, so tests and demos never touch the host.
#pragma once

#include <string>

/// The directory named by KOVA_PLATFORM_ROOT, without a trailing "/"; empty when the variable is
/// unset or empty. Read on every call.
std::string PLTplatformRoot();

/// realPath when no platform root is set; otherwise the root, "/" and underRoot (the root
/// itself when underRoot is empty).
std::string PLTstatePath(const char* realPath, const char* underRoot);

/// Creates the directory and every missing parent with mode 0755; existing directories are
/// left alone. False with the last error set when a part cannot be made or is not a directory.
bool PLTmakeDirectories(const std::string& path);

/// Reads the whole file into content. False with the last error set (2 for a missing file).
bool PLTreadWholeFile(const std::string& path, std::string& content);

/// How the temporary file of a whole-file write begins (six random characters follow); a crash
/// may leave one behind.
constexpr const char* PLTtemporaryFilePrefix = ".kova-tmp-";

/// Replaces the file's content as one step: the text goes to a new file in the same directory,
/// which is flushed to disk and renamed over the old one, so a crash leaves the old or the new
/// content, never part of one. The new file gets exactly the permission bits mode.
/// False with the last error set; the old file is then untouched.
bool PLTreplaceWholeFile(const std::string& path, const std::string& content, unsigned mode);

/// Creates the file with that content as one step (written, flushed, then given its name), never
/// replacing an existing file: that fails with EEXIST (last error PLT_ERRNO_BASE | EEXIST).
bool PLTcreateWholeFile(const std::string& path, const std::string& content, unsigned mode);

/// Appends text to the file with one write, creating the file (mode 0644, subject to the umask)
/// when it is missing; concurrent appenders never interleave within one text.
bool PLTappendToFile(const std::string& path, const std::string& text);
