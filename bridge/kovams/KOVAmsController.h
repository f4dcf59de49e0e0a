// KOVAmsController.h - the service's one point of control over KOVA MS.
//
// KOVA MS's sender and receiver run as two services from directories below the executable's
// directory. The controller keeps KOVA MS's files in step with the KOVAmsConfiguration record
// (not owned: it lives in the configuration tree), installs, removes, starts and stops the two
// services through the sender and receiver services it owns, sets KOVA MS's password and key
// store through KOVA MS's own Java password tools, and moves the receiver to another port.
//
// KOVA MS's password is never stored: the record keeps a random ServiceKey and the ServiceSeed
// that KOVA MS's substitution cipher gives for that key and the password. The password file
// (PasswordFile) holds the key-store and trust-store passwords, enciphered with KOVA MS's
// password; its plain form, common/passwords.xml, exists only while one operation runs.
//
// The Java tools run jdk1.4/bin/java with "-Xmx256M" and the tool's class (an installation
// setting), in jdk1.4, reading their answers from standard input (each ended by CR), with no
// time limit; they are judged by what they print alone. Every operation runs on its caller's
// thread and throws COLerror on failure; nothing already done is undone, except that the plain
// password file never outlives the operation. The record is read and written under the
// configuration lock, which is never held while a tool or a service command runs.
#pragma once

#include "COLstring.h"
#include "COLvector.h"

#include <cstdint>
#include <memory>

class KOVAmsConfiguration;
class KOVAreceiverService;
class KOVAsenderService;
class KOVAuserFile;

class KOVAmsController {
public:
    /// A controller of the KOVA MS that configuration describes; it must outlive the object.
    explicit KOVAmsController(KOVAmsConfiguration& configuration);
    /// Destroys the receiver service, then the sender service.
    virtual ~KOVAmsController();
    KOVAmsController(const KOVAmsController&) = delete;
    KOVAmsController& operator=(const KOVAmsController&) = delete;

    /// Checks that KOVA MS's files can be written from the configuration, writing nothing:
    /// every sender route's name passes KOVAmsServiceBase::checkNameOnOneLine (labelled "KOVA MS
    /// Sender"), and the values of sender.xml, the route map, receiver.xml and ldap.xml, the
    /// files KOVA MS reads one element a line, can be written: else (0x80000100) "<label>:
    /// <file> cannot be written: ", the writer's reason (a control byte, or "The value of
    /// <element> cannot hold a line break.") and " Change the value in Configuration.xml.".
    /// Throws at the first failure. install runs it first, and the service's start before it
    /// clears or writes anything; the forms refuse such values, so a later save needs no check.
    void checkFiles();

    /// checkFiles; then makes "common"; unless keepKeys, sets up a new password proof, the
    /// password file under the initial KOVA MS password and the placeholder key store
    /// (initializeKeyStoreAndPassword); then installs the sender and the receiver (jdkDirectory
    /// is the Java runtime whose short path Tomcat's wrapper gets). Stops at the first failure;
    /// what was done stays.
    void install(const COLstring& jdkDirectory, bool keepKeys);
    /// Removes the sender's service, then the receiver's, each stopped first; the receiver's also
    /// when the sender's failed. Then throws what failed, every failure in one error
    /// (KOVAmsCommand::runEach), each naming its service and giving the command's words.
    void uninstall();
    /// Writes sender.xml and receiver.xml (each after its log line), the sender's CPA files and
    /// the receiver's, then starts the sender and the receiver. Stops at the first failure: a
    /// sender that does not start leaves the receiver unstarted.
    void start();
    /// Stops the sender, then the receiver also when the sender's stop failed; then throws what
    /// failed (0x80000501 from `net`), both failures in one error (KOVAmsCommand::runEach).
    void stop();
    /// Rewrites every file of KOVA MS without touching the services, each after its log line:
    /// sender.xml, the route map, the encryption template, receiver.xml, ldap.xml, the service
    /// map, then the sender's CPA files and the receiver's.
    void updateFiles();

    /// Stops KOVA MS, deciphers the password file with oldPassword, enciphers it with
    /// newPassword, makes a new key and seed for newPassword, copies them and the password file's
    /// path to the sender and the receiver, and starts KOVA MS. A wrong oldPassword throws
    /// "KOVA MS: Password file decryption failed. The password may be incorrect." (0x80000101)
    /// and changes nothing, as does a stop that fails (it throws as stop says); KOVA MS stays
    /// stopped after any other failure.
    void changePassword(const COLstring& oldPassword, const COLstring& newPassword);
    /// Stops KOVA MS and changes the key store: with valid, the file at keyStoreFile is copied
    /// into "common" under its own name and keyStorePassword goes into the password file;
    /// without, the placeholder is written and the default key-store password goes in. The user's
    /// file is read and checked first, the password file is deciphered and enciphered again with
    /// messagingPassword into a new file, and both files are put in place only when all of that
    /// worked, so the password file and the key store always match. A key store that replaces
    /// another name removes the old one. Starts KOVA MS at the end; it stays stopped after a
    /// failure. A stop that fails throws (as stop says) before anything changes.
    void changeKeyStore(bool valid, const COLstring& keyStoreFile, const COLstring& keyStorePassword,
                        const COLstring& messagingPassword);
    /// When the receiver's MyPort is not port: moves Tomcat's connector to port, sets the
    /// sender's and the receiver's MyPort and rewrites the service map. Otherwise only sets the
    /// sender's MyPort to port. Runs no command; the caller restarts KOVA MS.
    void setPort(unsigned int port);

    /// The largest key store that changeKeyStore copies, in bytes.
    static constexpr uint64_t MaxKeyStoreBytes = 16 * 1024 * 1024;

    /// What becomes of a key store offered to changeKeyStore.
    enum class KeyStoreSource {
        Usable,   ///< a regular file that may be copied into "common"
        NotAFile, ///< nothing there, or no regular file (a directory, FIFO or device)
        Reserved, ///< a file that must not be copied (see checkKeyStoreSource)
    };
    /// The rule by which changeKeyStore takes or refuses the key store at source: it must be a
    /// regular file (KOVAuserFile) of at most MaxKeyStoreBytes, neither made by the kernel nor
    /// one of the service's own files, and its name must not be the password file's or its
    /// ".new" copy's, "passwords.xml" or the trust store's ("cacerts"), unless source is that
    /// very file in "common", which the copy would overwrite.
    KeyStoreSource checkKeyStoreSource(const COLstring& source);

    /// Applies the three password rules in order (at least 8 characters, a digit, a letter),
    /// appending the message of each that fails to messages; true when all hold.
    bool checkPasswordRules(const COLstring& password, COLvector<COLstring>& messages);
    /// Whether password is KOVA MS's password: its cipher under ServiceKey equals ServiceSeed.
    /// Throws when the cipher tool fails.
    bool isPasswordCorrect(const COLstring& password);

    KOVAsenderService& sender();
    KOVAreceiverService& receiver();

private:
    /// 6 to 12 letters and digits, each equally likely, from the kernel's random bytes.
    static COLstring generateServiceKey();
    /// The substitution cipher's text for key and password: what follows the first "Encrypted
    /// string = " of its output, every CR and LF removed. Throws "KOVA MS: Password encryption
    /// failed." (0x80000101) when the output lacks that text.
    static COLstring encryptPassword(const COLstring& key, const COLstring& password);
    /// Enciphers plainFile with password into encryptedFile: the tool writes encryptedFile
    /// ".new", which replaces encryptedFile in one step once the tool said "done". plainFile is
    /// removed in every case; on failure ".new" is removed too and encryptedFile stays as it was
    /// ("KOVA MS: Password file encryption failed.", 0x80000101).
    static void encryptPasswordFile(const COLstring& password, const COLstring& plainFile,
                                    const COLstring& encryptedFile);
    /// Deciphers encryptedFile with password into plainFile. Throws "KOVA MS: Password file
    /// decryption failed. The password may be incorrect." (0x80000101) when the tool says so.
    static void decryptPasswordFile(const COLstring& password, const COLstring& encryptedFile,
                                    const COLstring& plainFile);
    /// The first-time set-up: key and seed for the initial password, the password file with the
    /// default passwords, the placeholder key store, all copied to the sender and the receiver.
    void initializeKeyStoreAndPassword();
    /// Writes the placeholder key store and makes it the key store of the record.
    void createDummyKeyStore();
    /// Copies the user's key store at source to its place in "common" (its own name) followed
    /// by ".new", logged as the copy to that place, and returns that place; putting it there is
    /// the caller's. Refuses (0x80000100) "KOVA MS: The key store file <source> cannot be used."
    /// a source that checkKeyStoreSource does not find usable. The bytes copied are read from
    /// the file that was checked.
    COLstring copyKeyStore(const COLstring& source);
    /// checkKeyStoreSource for the file already opened from source.
    KeyStoreSource checkKeyStoreSource(const COLstring& source, const KOVAuserFile& file);
    /// Makes the file at path (below the executable's directory) the record's key store, with
    /// valid and original, also for the sender and the receiver; then removes the old key store
    /// when it had another name.
    void useKeyStore(const COLstring& path, bool valid, const COLstring& original);
    /// Sets the key-store password in the plain password file, the trust-store password kept.
    static void changeKeyStorePassword(const COLstring& plainFile, const COLstring& password);

    struct Member;
    std::unique_ptr<Member> pMember;
};
