// KOVAmsTestDouble.h - plays KOVA MS's sender and receiver in the bridge's tests, through files.
//
// KOVA MS meets the service only through the directories of the KOVA MS configuration records,
// below the executable's directory. The double works on those directories, as KOVA MS would:
//
//   KOVAmsTestDouble kovams(configuration.kovaMs(), directory);
//   ASSERT_TRUE(kovams.waitForDescriptors(1));
//   KOVAmsTestDouble::Descriptor sent = kovams.readDescriptor(kovams.descriptors()[0]);
//   EXPECT_EQ("MSH|...", sent.Payload);
//   kovams.acknowledge(sent, "success");
//
// It reads descriptors with a parse of its own (bare expat, nothing of the service's reader),
// so a test sees the file as KOVA MS would. It writes acknowledgements whole (under another
// name in the same directory, then renamed), or half of one now and the rest later; moves
// descriptors to the processed directory; drops message files into the receiver's incoming
// directory (written elsewhere, then renamed in); and writes KOVA MS's daily log lines.
// Failures throw std::runtime_error with what was wrong, which GoogleTest reports. Test code only.
#pragma once

#include "COLdateTime.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

class KOVAmsConfiguration;
class TestExecutableDirectory;

class KOVAmsTestDouble {
public:
    /// The two forms in which KOVA MS may write an acknowledgement's members.
    enum EForm { Attributes, Elements };
    /// Whose log file: the sender's or the receiver's.
    enum ESide { Sender, Receiver };

    /// A descriptor as KOVA MS reads it, with the payload it names.
    struct Descriptor {
        std::string Path;                           ///< the descriptor file's full path
        std::map<std::string, std::string> Members; ///< name to value, elements and attributes
        std::string Payload;                        ///< the content of the payload file
        /// The member's value; "" when the descriptor does not give it.
        std::string member(const std::string& name) const;
    };

    /// Takes the directories from the configuration now (KOVAfullPath, so the executable's
    /// directory must be the test's: directory is that directory, and staging files go below it).
    /// Neither is owned; directory must outlive the double.
    KOVAmsTestDouble(KOVAmsConfiguration& configuration, const TestExecutableDirectory& directory);

    /// The full paths of the directories, each ending with "/".
    const std::string& descriptorDirectory() const { return DescriptorDirectory; }
    const std::string& outgoingDirectory() const { return OutgoingDirectory; }
    const std::string& ackDirectory() const { return AckDirectory; }
    const std::string& processedDirectory() const { return ProcessedDirectory; }
    const std::string& senderIncomingDirectory() const { return SenderIncomingDirectory; }
    const std::string& receiverIncomingDirectory() const { return ReceiverIncomingDirectory; }
    const std::string& logDirectory(ESide side) const;

    /// The names of the regular files of a directory, sorted; none when it does not exist.
    static std::vector<std::string> filesIn(const std::string& directory);
    /// The descriptors waiting: the names ending in ".xml" in the descriptor directory, sorted.
    std::vector<std::string> descriptors() const;
    /// Polls until at least count descriptors wait; false when the time runs out first.
    bool waitForDescriptors(size_t count,
                            std::chrono::milliseconds timeout = std::chrono::milliseconds(10000)) const;
    /// Reads the descriptor of that name in the descriptor directory and checks it as KOVA MS
    /// relies on it: well-formed, root "fileDescriptor", every member once, payloadFile the
    /// outgoing directory followed by destinationFilename, the descriptor named after it with
    /// ".xml", and the payload file present.
    Descriptor readDescriptor(const std::string& name) const;

    /// The text of an acknowledgement file with these two members in that form, the values as
    /// they stand (a test may put markup in them).
    static std::string acknowledgementText(const std::string& transportStatus,
                                           const std::string& transportError, EForm form);
    /// The path where the service waits for the descriptor's acknowledgement: its
    /// acknowledgementFile followed by ".txt". Fails when the descriptor asks for none or names
    /// a file outside the acknowledgement directory.
    std::string acknowledgementPath(const Descriptor& descriptor) const;
    /// Writes the descriptor's acknowledgement whole; returns its path.
    std::string acknowledge(const Descriptor& descriptor, const std::string& transportStatus,
                            const std::string& transportError = "", EForm form = Elements) const;
    /// Writes text at path whole: into another name of the same directory, then renamed.
    void writeWhole(const std::string& path, const std::string& text) const;
    /// Writes the first half of text at path directly, as a writer still busy would leave it.
    static void writeFirstHalf(const std::string& path, const std::string& text);
    /// Appends the rest of text after writeFirstHalf, completing the file.
    static void writeRest(const std::string& path, const std::string& text);

    /// Moves the descriptor of that name to the processed directory, as the sender does once it
    /// has sent the message; returns the new path.
    std::string moveToProcessed(const std::string& name) const;
    /// Drops a received message into the receiver's incoming directory under that name: written
    /// in a staging directory, then renamed in; returns its path.
    std::string deliver(const std::string& name, const std::string& message) const;
    /// Appends lines (each ended by CR LF) to the day's log file of the sender or the receiver,
    /// "log.YYYYMMDD.txt" in its log directory; returns the file's path.
    std::string writeLog(ESide side, const std::vector<std::string>& lines, const COLdateTime& day) const;
    /// The path of that day's log file.
    std::string logFilePath(ESide side, const COLdateTime& day) const;

private:
    std::string DescriptorDirectory;
    std::string OutgoingDirectory;
    std::string AckDirectory;
    std::string ProcessedDirectory;
    std::string SenderIncomingDirectory;
    std::string ReceiverIncomingDirectory;
    std::string SenderLogDirectory;
    std::string ReceiverLogDirectory;
    std::string StagingDirectory;
};
