// KOVAmsController.cpp - the service's one point of control over KOVA MS.
#include "KOVAmsController.h"

#include "COLerror.h"
#include "COLlocker.h"
#include "Configuration.h"
#include "FILatomicFile.h"
#include "FILbinaryFile.h"
#include "FILutils.h"
#include "KOVAfullPath.h"
#include "KOVAinstallationSettings.h"
#include "KOVAlog.h"
#include "KOVAmsCommand.h"
#include "KOVAmsConfiguration.h"
#include "KOVAmsFileText.h"
#include "KOVAmsJavaTool.h"
#include "KOVAreceiverService.h"
#include "KOVAsenderService.h"
#include "KOVAsharedConstants.h"
#include "KOVAuserFile.h"
#include "PLTrandom.h"
#include "ReceiverConfigurationFiles.h"
#include "SenderConfigurationFiles.h"
#include "TRErootInstance.h"
#include "passwordFile.h"

#include <filesystem>
#include <functional>

// Controls the sender and receiver halves of KOVA MS as one unit: installing, starting, stopping,
// writing their files, and changing the password, key store or port. The controller and its two
// service objects work on one shared configuration record, which is read and changed under
// KOVAconfigurationLock(); the lock is given up before a Java tool or a service command runs.
// Password and key store changes follow one path: stop both services, decipher the password file
// to a plain copy, make the new files beside the old ones, put them in place, update the record,
// start again. Guards that remove files at the end of a scope clear the plain copy and half-made
// files when a step throws.
struct KOVAmsController::Member {
    explicit Member(KOVAmsConfiguration& configuration)
        : pConfiguration(&configuration), Sender(new KOVAsenderService(configuration.sender())),
          Receiver(new KOVAreceiverService(configuration.receiver())) {}
    ~Member() {
        // Receiver before Sender, the reverse of the order in which they were made. The members
        // are declared so that they would go in this order by themselves too.
        Receiver.reset();
        Sender.reset();
    }

    // Not owned: the configuration has to outlive the controller, as both services were built on
    // its nested records.
    KOVAmsConfiguration* pConfiguration;
    std::unique_ptr<KOVAsenderService> Sender;
    std::unique_ptr<KOVAreceiverService> Receiver;
};

namespace {

const unsigned MinimumPasswordLength = 8;
// With ServiceKeyLengths this gives the range of key lengths: 6 plus a draw from 0 to 6, so 6 to
// 12 characters.
const unsigned ServiceKeyMinimumLength = 6;
const unsigned ServiceKeyLengths = 7;
const char ServiceKeyAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// sizeof counts the terminating zero of the literal, so one is taken off: 26 + 26 + 10 = 62
// characters to draw from.
const unsigned ServiceKeyAlphabetSize = sizeof ServiceKeyAlphabet - 1;
/// Marks a file that is made in full before it replaces the one of the same name.
const char NewFileSuffix[] = ".new";
// With TrustStoreName, one of the names in "common" that checkKeyStoreSource() compares a user's
// key store with.
const char PlainPasswordFileName[] = "passwords.xml";
const char TrustStoreName[] = "cacerts";

void log(const COLstring& text) { KOVAlog::instance().write(2, text); }

/// Removes the file at path when there is one; a directory of that name is not ours to remove.
void removeIfPresent(const COLstring& path) {
    if (FILfileExists(path) && !FILisDirectory(path.c_str())) {
        FILremove(path);
    }
}

/// Removes a file when the scope ends, however it ends: the plain password file never outlives
/// the operation that wrote it, nor does a half-done ".new" file.
class RemovedAtEnd {
public:
    // The file need not exist yet: callers set the guard before the step that writes the file, so
    // a step that fails halfway is covered as well.
    explicit RemovedAtEnd(const COLstring& path) : Path(path) {}
    ~RemovedAtEnd() {
        try {
            // The destructor also runs while another exception unwinds the stack, where one that
            // escaped would end the process. That is why a COLerror is swallowed here.
            removeIfPresent(Path);
        } catch (const COLerror&) {
            // The error that ends the operation matters more than this one.
        }
    }
    // A copy would remove the file at the end of its own, possibly shorter, scope while the
    // operation still needs it.
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;

private:
    COLstring Path;
};

/// A value drawn evenly from 0 to count - 1 (count at most 256): bytes past the last whole
/// multiple of count are drawn again.
unsigned randomBelow(unsigned count) {
    // For count 62, 256 % 62 is 8 and the limit 248: bytes 248 to 255 are drawn again, and each
    // result has exactly four bytes that lead to it. Without this the results 0 to 7 would come up
    // more often. A count of 256 gives the limit 256, so every byte is taken. A count of 0 would
    // divide by zero.
    const unsigned limit = 256 - 256 % count;
    for (;;) {
        unsigned char byte = 0;
        if (!PLTrandomBytes(&byte, 1)) {
            throw COLerror("KOVA MS: The system gave no random bytes for the service key.", 0x80000100);
        }
        if (byte < limit) {
            return byte % count;
        }
    }
}

/// Puts path + ".new" in place of path in one step and removes it, also when that fails.
void putInPlace(const COLstring& path) {
    const COLstring fresh = path + NewFileSuffix;
    // The guard stands before the read and the commit, so the ".new" file goes whether they
    // succeed or throw. A caller may hold a guard on the same path: the later removal then finds
    // nothing to do.
    RemovedAtEnd removed(fresh);
    KOVAmsFileText::readFile(fresh).commit(path, FILbinaryFile::PrivatePermissions);
}

/// Has the tool encipher plainFile with password into encryptedFile + ".new", then removes
/// plainFile. Throws when the tool does not say "done"; ".new" is then gone too.
void encipherPasswordFile(const COLstring& password, const COLstring& plainFile,
                          const COLstring& encryptedFile) {
    log("KOVA MS: Encrypting the password file: " + encryptedFile);
    const COLstring fresh = encryptedFile + NewFileSuffix;
    COLstring output;
    {
        // The inner block ends before the output is judged, so the plain file is gone whether the
        // tool succeeded, reported a failure or could not be run.
        RemovedAtEnd plainRemoved(plainFile);
        output = KOVAmsJavaTool::run(KOVAinstallationSettings::passwordEncryptionClass(),
                                     {"e", plainFile, fresh, password, "y", "y"});
    }
    // The tool is judged by its words. Without "done" whatever it wrote counts as incomplete and
    // is removed, so that no later step can put it in place of the good file.
    if (output.find("done", 0) == COLstring::npos) {
        removeIfPresent(fresh);
        throw COLerror("KOVA MS: Password file encryption failed.", 0x80000101);
    }
}

/// The name with its extension of the last part of path.
COLstring fileNameOf(const COLstring& path) {
    COLstring drive;
    COLstring directory;
    COLstring name;
    COLstring extension;
    FILsplitPath(path, drive, directory, name, extension);
    return name + extension;
}

// Works on a copy because the separators are corrected in place. Configured paths go through here
// before they are split or compared with a path the service built itself.
COLstring corrected(const COLstring& path) {
    COLstring result(path);
    FILcorrectPathSeparators(result);
    return result;
}

bool sameFile(const COLstring& first, const COLstring& second) {
    // Compares the files themselves and not their names, so two paths that reach one file through
    // a link count as the same. The error_code form does not throw for a path that cannot be
    // looked up: a missing file gives false.
    std::error_code error;
    return std::filesystem::equivalent(first.c_str(), second.c_str(), error) && !error;
}

/// Gives the sender and the receiver the password file and the password proof (key and seed).
void givePasswordToServices(KOVAmsConfiguration& configuration, const COLstring& passwordFile,
                            const COLstring& key, const COLstring& seed) {
    // Takes no lock itself: both callers hold KOVAconfigurationLock() here, so no other holder of
    // the lock sees a key paired with the seed of another key.
    SenderConfiguration& sender = configuration.sender();
    sender.setPasswordFile(passwordFile);
    sender.setServiceKey(key);
    sender.setServiceSeed(seed);
    ReceiverConfiguration& receiver = configuration.receiver();
    receiver.setPasswordFile(passwordFile);
    receiver.setServiceKey(key);
    receiver.setServiceSeed(seed);
}

/// The password file as the configuration names it, its full path and that of its plain form.
struct PasswordFilePaths {
    COLstring Relative;
    COLstring Encrypted;
    COLstring Plain;
};

PasswordFilePaths passwordFilePaths(KOVAmsConfiguration& configuration) {
    PasswordFilePaths paths;
    {
        // Held just for the read of the record; working out the full paths needs no lock.
        COLlocker lock(KOVAconfigurationLock());
        paths.Relative = configuration.passwordFile();
    }
    paths.Encrypted = KOVAfullPath(paths.Relative, false);
    paths.Plain = KOVAfullPath(KOVApasswordXmlFile, false);
    return paths;
}

} // namespace

KOVAmsController::KOVAmsController(KOVAmsConfiguration& configuration) {
    // Reaching the sender's and receiver's records reads the tree.
    COLlocker lock(KOVAconfigurationLock());
    pMember.reset(new Member(configuration));
}

// Defaulted here and not in the header because deleting Member needs its full definition, which
// this file alone has.
KOVAmsController::~KOVAmsController() = default;

KOVAsenderService& KOVAmsController::sender() { return *pMember->Sender; }

KOVAreceiverService& KOVAmsController::receiver() { return *pMember->Receiver; }

// A rehearsal: each text is built exactly from the current configuration and thrown away, so a
// value that cannot be written is reported while no file has changed. install() calls it first for
// that reason.
void KOVAmsController::checkFiles() {
    COLlocker lock(KOVAconfigurationLock());
    SenderConfiguration& senderConfiguration = pMember->pConfiguration->sender();
    ReceiverConfiguration& receiverConfiguration = pMember->pConfiguration->receiver();
    // The sender's route names first: their own message names the route, where the route map's
    // would name only its element. A receiver route's name goes into no such file.
    for (uint32_t index = 0; index < senderConfiguration.countOfSenderRoute(); ++index) {
        KOVAmsServiceBase::checkNameOnOneLine(KOVAsenderLabel,
                                              senderConfiguration.senderRoute(index).cpaName());
    }
    // Runs one text builder and turns its COLerror into one that names the service, the file and
    // the place to correct the value. The builder's own code is replaced by 0x80000100; exceptions
    // of other types pass through as they are.
    const auto writable = [](const COLstring& label, const COLstring& file,
                             const std::function<void()>& text) {
        try {
            text();
        } catch (const COLerror& error) {
            throw COLerror(label + ": " + file + " cannot be written: " + error.Description() +
                               " Change the value in Configuration.xml.",
                           0x80000100);
        }
    };
    writable(KOVAsenderLabel, KOVAsenderConfigurationFile,
             [&senderConfiguration] { senderConfigFileText(senderConfiguration); });
    writable(KOVAsenderLabel, senderConfiguration.routeMap(),
             [&senderConfiguration] { senderRouteMapText(senderConfiguration); });
    writable(KOVAreceiverLabel, KOVAreceiverConfigurationFile,
             [&receiverConfiguration] { receiverConfigFileText(receiverConfiguration); });
    writable(KOVAreceiverLabel, KOVAldapConfigurationFile,
             [&receiverConfiguration] { receiverLdapFileText(receiverConfiguration); });
}

void KOVAmsController::install(const COLstring& jdkDirectory, bool keepKeys) {
    // Comes before the directory is made and any key is drawn, so a bad configuration value ends
    // the installation with nothing changed.
    checkFiles();
    FILmakeFullDir(KOVAfullPath(KOVAcommonDirectory, true), 0755);
    // Without keepKeys the password goes back to the initial one with a fresh key and seed, and
    // the dummy key store takes the place of the configured one. With it, the existing password
    // file, proof and key store stay as they are.
    if (!keepKeys) {
        initializeKeyStoreAndPassword();
    }
    // Plain calls, unlike in uninstall(): when the sender's installation throws, the receiver's is
    // not tried.
    sender().senderInstall();
    receiver().receiverInstall(jdkDirectory);
}

void KOVAmsController::uninstall() {
    // runEach() tries the receiver even when the sender's step threw a COLerror, so one failure
    // does not leave the other service installed. If both fail, the caller gets one error with
    // both descriptions and the sender's code.
    KOVAmsCommand::runEach(
        {[this] { sender().senderUninstall(); }, [this] { receiver().receiverUninstall(); }});
}

void KOVAmsController::start() {
    {
        // The two configuration files are written under the lock from one state of the record. The
        // block ends before the services are started, as no lock may be held while a command runs.
        COLlocker lock(KOVAconfigurationLock());
        log("KOVA MS: Updating the Sender configuration file.");
        senderWriteConfigFile(pMember->pConfiguration->sender());
        log("KOVA MS: Updating the Receiver configuration file.");
        receiverWriteConfigFile(pMember->pConfiguration->receiver());
    }
    sender().senderWriteCpaFiles();
    receiver().receiverWriteCpaFiles();
    // The files are all written by now, so each service starts on the current configuration. A
    // sender that does not start throws, and the receiver is then not started.
    sender().senderStart();
    receiver().receiverStart();
}

void KOVAmsController::stop() {
    // Both stops are tried, as in uninstall(): a COLerror from the sender does not keep the
    // receiver running.
    KOVAmsCommand::runEach({[this] { sender().senderStop(); }, [this] { receiver().receiverStop(); }});
}

// Writes the complete set of files, where start() renews just the two configuration files and the
// CPA files. It neither stops nor starts a service.
void KOVAmsController::updateFiles() {
    {
        COLlocker lock(KOVAconfigurationLock());
        SenderConfiguration& senderConfiguration = pMember->pConfiguration->sender();
        ReceiverConfiguration& receiverConfiguration = pMember->pConfiguration->receiver();
        log("KOVA MS: Updating the Sender configuration file.");
        senderWriteConfigFile(senderConfiguration);
        log("KOVA MS: Updating the Sender route map file.");
        senderWriteRouteMap(senderConfiguration);
        log("KOVA MS: Updating the Sender encryption template file.");
        senderWriteEncryptionTemplate(senderConfiguration);
        log("KOVA MS: Updating the Receiver configuration file.");
        receiverWriteConfigFile(receiverConfiguration);
        log("KOVA MS: Updating the Receiver ldap file.");
        receiverWriteLdapFile(receiverConfiguration);
        log("KOVA MS: Updating the Receiver service map file.");
        receiverWriteServiceMap(receiverConfiguration);
    }
    sender().senderWriteCpaFiles();
    receiver().receiverWriteCpaFiles();
}

void KOVAmsController::changePassword(const COLstring& oldPassword, const COLstring& newPassword) {
    // Both services are down before the password file changes. start() is reached when every step
    // in between has succeeded; a throw passes it by.
    stop();
    log("KOVA MS: Changing the KOVA MS password.");
    const PasswordFilePaths paths = passwordFilePaths(*pMember->pConfiguration);
    const COLstring& relativePasswordFile = paths.Relative;
    const COLstring& encrypted = paths.Encrypted;
    const COLstring& plain = paths.Plain;
    {
        // encryptPasswordFile() removes the plain file itself. This guard covers the steps before
        // it, such as a cipher that fails once the file has been deciphered.
        RemovedAtEnd plainRemoved(plain);
        // A wrong old password throws here, before the password file or the record has changed.
        decryptPasswordFile(oldPassword, encrypted, plain);
        // The new proof is made before the file changes: a cipher that fails then leaves the
        // password file and the proof both on the old password.
        const COLstring key = generateServiceKey();
        const COLstring seed = encryptPassword(key, newPassword);
        // The new file is in place before the record takes the new proof: when enciphering fails,
        // the key and seed still belong to the old password, which still opens the file.
        encryptPasswordFile(newPassword, plain, encrypted);
        log("KOVA MS: Updating the password (the service seed).");
        // Taken after the last run of the tool, so other threads do not wait for a child process.
        // Key, seed and the services' copies change together under it.
        COLlocker lock(KOVAconfigurationLock());
        KOVAmsConfiguration& configuration = *pMember->pConfiguration;
        configuration.setServiceSeed(seed);
        configuration.setServiceKey(key);
        givePasswordToServices(configuration, relativePasswordFile, key, seed);
    }
    // The block has closed: the plain file is removed and the configuration lock is free again
    // before start() takes it.
    start();
}

void KOVAmsController::changeKeyStore(bool valid, const COLstring& keyStoreFile,
                                      const COLstring& keyStorePassword, const COLstring& messagingPassword) {
    // messagingPassword opens KOVA MS's password file, while keyStorePassword is a value stored
    // inside it. The first stays the same here, so the key and seed of the proof are not touched.
    stop();
    log("KOVA MS: Changing the key store.");
    const PasswordFilePaths paths = passwordFilePaths(*pMember->pConfiguration);
    const COLstring& encrypted = paths.Encrypted;
    const COLstring& plain = paths.Plain;
    {
        RemovedAtEnd plainRemoved(plain);
        // Needed because encipherPasswordFile() leaves a finished ".new" file that is put in place
        // several steps later; a throw in between would leave it behind.
        RemovedAtEnd newPasswordFileRemoved(encrypted + NewFileSuffix);
        COLstring keyStore;
        // A pointer because there is a file to guard only when a real key store is given. It
        // belongs to the outer block, so the guard lasts until the store is in place.
        std::unique_ptr<RemovedAtEnd> newKeyStoreRemoved;
        if (valid) {
            // Writes only the ".new" copy. The store in use stays as it is until the password
            // below has proved right.
            keyStore = copyKeyStore(keyStoreFile);
            newKeyStoreRemoved.reset(new RemovedAtEnd(keyStore + NewFileSuffix));
        }
        decryptPasswordFile(messagingPassword, encrypted, plain);
        // The dummy store goes with the default password, so the caller's keyStorePassword is
        // ignored when valid is false.
        changeKeyStorePassword(plain, valid ? keyStorePassword
                                            : KOVAinstallationSettings::defaultKeyStorePassword());
        encipherPasswordFile(messagingPassword, plain, encrypted);
        if (valid) {
            // By now both ".new" files are complete, so a wrong password or a failed cipher can no
            // longer interrupt the exchange. The store goes first, then the password file that
            // holds its password.
            putInPlace(keyStore);
        }
        putInPlace(encrypted);
        if (valid) {
            // The record changes last, when the files it will name are in place.
            // createDummyKeyStore() in the other branch ends in the same useKeyStore() call.
            useKeyStore(keyStore, true, keyStoreFile);
        } else {
            createDummyKeyStore();
        }
    }
    start();
}

void KOVAmsController::setPort(unsigned int port) {
    unsigned int oldPort = 0;
    {
        COLlocker lock(KOVAconfigurationLock());
        // The receiver's port decides whether there is work to do. With the receiver on 5000 and
        // the sender on 4000, setPort(5000) corrects the sender and returns without touching the
        // receiver's service.
        oldPort = pMember->pConfiguration->receiver().myPort();
        if (oldPort == port) {
            // A set-up that moved only the receiver left the sender on the old port.
            pMember->pConfiguration->sender().setMyPort(port);
            return;
        }
    }
    // Called without the lock and before the record changes: if it throws, both records keep the
    // old port, and a second call with the same port tries again.
    receiver().changePort(oldPort, port);
    COLlocker lock(KOVAconfigurationLock());
    pMember->pConfiguration->sender().setMyPort(port);
    pMember->pConfiguration->receiver().setMyPort(port);
    // Comes after setMyPort() because the service map is made from the receiver's record.
    receiverWriteServiceMap(pMember->pConfiguration->receiver());
}

// Checks all three rules and does not stop at the first broken one, so the user sees everything at
// once: "abc" gives the length and the number message, an empty password all three. Messages are
// added to the list, which is not emptied first.
bool KOVAmsController::checkPasswordRules(const COLstring& password, COLvector<COLstring>& messages) {
    bool hasDigit = false;
    bool hasLetter = false;
    for (uint32_t index = 0; index < password.size(); ++index) {
        // Only ASCII digits and letters count for the two content rules. Other characters are
        // allowed and add to the length.
        const char character = password[index];
        hasDigit = hasDigit || (character >= '0' && character <= '9');
        hasLetter =
            hasLetter || (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z');
    }
    bool holds = true;
    if (password.size() < MinimumPasswordLength) {
        COLstring message("The password must have a minimum of ");
        message += std::to_string(MinimumPasswordLength).c_str();
        message += " characters.";
        messages.push_back(message);
        holds = false;
    }
    if (!hasDigit) {
        messages.push_back("The password must contain at least one number.");
        holds = false;
    }
    if (!hasLetter) {
        messages.push_back("The password must contain at least one letter of the alphabet.");
        holds = false;
    }
    return holds;
}

bool KOVAmsController::isPasswordCorrect(const COLstring& password) {
    COLstring key;
    COLstring seed;
    {
        // Key and seed are read under one lock, so they belong together even if another thread is
        // changing the password. The tool then runs without the lock.
        COLlocker lock(KOVAconfigurationLock());
        key = pMember->pConfiguration->serviceKey();
        seed = pMember->pConfiguration->serviceSeed();
    }
    // The record holds no password, just its cipher: the candidate is enciphered with the stored
    // key and has to give exactly the stored seed. A tool that fails throws and is not reported as
    // a wrong password.
    return encryptPassword(key, password).compare(seed) == 0;
}

COLstring KOVAmsController::generateServiceKey() {
    // For example, a draw of 4 gives a key of 10 characters. Each character below is a separate
    // draw, so characters may repeat.
    const unsigned length = ServiceKeyMinimumLength + randomBelow(ServiceKeyLengths);
    COLstring key;
    for (unsigned index = 0; index < length; ++index) {
        key += ServiceKeyAlphabet[randomBelow(ServiceKeyAlphabetSize)];
    }
    return key;
}

COLstring KOVAmsController::encryptPassword(const COLstring& key, const COLstring& password) {
    const COLstring output =
        KOVAmsJavaTool::run(KOVAinstallationSettings::substitutionCipherClass(), {key, password});
    const COLstring mark("Encrypted string = ");
    // The cipher is what follows the mark: "Encrypted string = x7Qp" and a line end give "x7Qp".
    // Blanks are kept, as they may belong to the cipher. Only CR and LF are dropped, so text on a
    // later line would be joined on.
    const uint32_t at = output.find(mark, 0);
    if (at == COLstring::npos) {
        throw COLerror("KOVA MS: Password encryption failed.", 0x80000101);
    }
    COLstring cipher;
    for (uint32_t index = at + mark.size(); index < output.size(); ++index) {
        if (output[index] != '\r' && output[index] != '\n') {
            cipher += output[index];
        }
    }
    return cipher;
}

void KOVAmsController::encryptPasswordFile(const COLstring& password, const COLstring& plainFile,
                                           const COLstring& encryptedFile) {
    // Enciphers into the ".new" file first: if that throws, the file under the real name is still
    // the old one. The plain file is used up either way.
    encipherPasswordFile(password, plainFile, encryptedFile);
    putInPlace(encryptedFile);
}

void KOVAmsController::decryptPasswordFile(const COLstring& password, const COLstring& encryptedFile,
                                           const COLstring& plainFile) {
    log("KOVA MS: Decrypting the password file: " + encryptedFile);
    const COLstring output = KOVAmsJavaTool::run(KOVAinstallationSettings::passwordEncryptionClass(),
                                                 {"d", encryptedFile, plainFile, password});
    // The tool's text tells of a failure, which here mostly means a wrong password. The plain file
    // is left to the caller, so each caller sets a RemovedAtEnd on it beforehand.
    if (output.find("Decryption failed", 0) != COLstring::npos) {
        throw COLerror("KOVA MS: Password file decryption failed. The password may be incorrect.",
                       0x80000101);
    }
}

void KOVAmsController::initializeKeyStoreAndPassword() {
    log("KOVA MS: Setting key store and password for the first time.");
    log("KOVA MS: Setting the password (the service seed).");
    const COLstring initialPassword = KOVAinstallationSettings::initialMessagingPassword();
    const COLstring key = generateServiceKey();
    // Runs the tool before the record is touched: if it fails, the old key and seed are still in
    // place.
    const COLstring seed = encryptPassword(key, initialPassword);
    COLstring relativePasswordFile;
    {
        COLlocker lock(KOVAconfigurationLock());
        pMember->pConfiguration->setServiceSeed(seed);
        pMember->pConfiguration->setServiceKey(key);
        relativePasswordFile = pMember->pConfiguration->passwordFile();
    }
    const COLstring plain = KOVAfullPath(KOVApasswordXmlFile, false);
    {
        RemovedAtEnd plainRemoved(plain);
        // Declared before the record that is initialized from it, so the record goes first when
        // the block ends.
        TRErootInstance root;
        passwordFile passwords;
        passwords.initialize(root.instance());
        passwordFileSetDefaults(passwords);
        passwordFileWrite(passwords, plain);
        encryptPasswordFile(initialPassword, plain, KOVAfullPath(relativePasswordFile, false));
    }
    // Called without the lock, because useKeyStore() takes it. It also records the dummy store and
    // removes the one configured before.
    createDummyKeyStore();
    COLlocker lock(KOVAconfigurationLock());
    KOVAmsConfiguration& configuration = *pMember->pConfiguration;
    configuration.sender().setKeyStore(configuration.keyStoreFile());
    configuration.receiver().setKeyStore(configuration.keyStoreFile());
    // The services get their copies at the very end, when the password file and the key store both
    // exist.
    givePasswordToServices(configuration, configuration.passwordFile(), configuration.serviceKey(),
                           configuration.serviceSeed());
}

void KOVAmsController::createDummyKeyStore() {
    const COLstring path = KOVAfullPath(KOVAdummyKeyStoreFile, false);
    log("KOVA MS: Creating the dummy key store file: " + path);
    // A short readable text in place of a key store, so the path in the record leads to a file
    // that explains itself to whoever opens it.
    KOVAmsFileText text;
    text.line(0, "Please note - this is not a real key store.");
    text.line(0, "You need to obtain your own PKCS12 or PFX key store.");
    text.commit(path, FILbinaryFile::PrivatePermissions);
    useKeyStore(path, false, "");
}

KOVAmsController::KeyStoreSource KOVAmsController::checkKeyStoreSource(const COLstring& source) {
    // For a caller that wants just the verdict. copyKeyStore() uses the other overload, to check
    // and read through one and the same KOVAuserFile.
    const KOVAuserFile file(source, MaxKeyStoreBytes);
    return checkKeyStoreSource(source, file);
}

KOVAmsController::KeyStoreSource KOVAmsController::checkKeyStoreSource(const COLstring& source,
                                                                       const KOVAuserFile& file) {
    switch (file.check()) {
    case KOVAuserFile::Check::NotAFile:
        return KeyStoreSource::NotAFile;
    case KOVAuserFile::Check::Refused:
    // A refused or too large file gets the same answer as a reserved name, so callers cannot tell
    // these cases apart from the result.
    case KOVAuserFile::Check::TooLarge:
        return KeyStoreSource::Reserved;
    case KOVAuserFile::Check::Usable:
        break;
    }
    COLstring relativePasswordFile;
    {
        COLlocker lock(KOVAconfigurationLock());
        relativePasswordFile = pMember->pConfiguration->passwordFile();
    }
    // A key store named after one of KOVA MS's own files in "common" would overwrite it, and
    // one named after the password file's new copy would be removed with that copy.
    const COLstring name = fileNameOf(source);
    // The configured path may be written with other separators, so it is corrected before its last
    // part is taken as the name.
    const COLstring passwordFileName = fileNameOf(corrected(relativePasswordFile));
    const bool reserved = name.compare(passwordFileName) == 0 ||
                          name.compare(passwordFileName + NewFileSuffix) == 0 ||
                          name.compare(PlainPasswordFileName) == 0 || name.compare(TrustStoreName) == 0;
    if (reserved && !sameFile(source, KOVAfullPath(KOVAcommonDirectory, true) + name)) {
        return KeyStoreSource::Reserved;
    }
    return KeyStoreSource::Usable;
}

COLstring KOVAmsController::copyKeyStore(const COLstring& source) {
    // The copy keeps the source's own file name in "common". The returned path is the final one,
    // though only the ".new" file beside it exists so far: the caller puts it in place.
    const COLstring destination = KOVAfullPath(KOVAcommonDirectory, true) + fileNameOf(source);
    log("KOVA MS: Copying the keystore: " + source + " to " + destination);
    // The bytes come from the file that was checked, whatever its name leads to by now.
    KOVAuserFile file(source, MaxKeyStoreBytes);
    if (checkKeyStoreSource(source, file) != KeyStoreSource::Usable) {
        throw COLerror("KOVA MS: The key store file " + source + " cannot be used.", 0x80000100);
    }
    const std::string content = file.read();
    FILatomicFile copy(destination + NewFileSuffix, FILbinaryFile::PrivatePermissions);
    copy.write(content.data(), static_cast<uint32_t>(content.size()));
    copy.commit();
    return destination;
}

void KOVAmsController::useKeyStore(const COLstring& path, bool valid, const COLstring& original) {
    const COLstring exeDirectory = KOVAfullPath("", true);
    // Cuts the directory off by its length, without comparing: with "/opt/kova/" (10 characters),
    // "/opt/kova/common/my.pfx" becomes "common/my.pfx". The path has to lie under the
    // executable's directory, as those of both callers do.
    const COLstring relative = path.substr(exeDirectory.size(), path.size() - exeDirectory.size());
    COLstring oldKeyStore;
    {
        COLlocker lock(KOVAconfigurationLock());
        KOVAmsConfiguration& configuration = *pMember->pConfiguration;
        // Read before the setters below overwrite it, and corrected so that the comparison further
        // down is not misled by a different separator.
        oldKeyStore = corrected(configuration.keyStoreFile());
        configuration.setValidKeyStore(valid);
        configuration.setKeyStoreFile(relative);
        configuration.setOriginalKeyStoreFile(original);
        configuration.sender().setKeyStore(relative);
        configuration.receiver().setKeyStore(relative);
    }
    // The record names the new store before the old one goes, so a failed removal leaves a
    // stray file and never a record that names a missing store.
    if (relative.compare(oldKeyStore) != 0) {
        // Reached only when the name has changed. A store of the same name was already replaced in
        // place, and removing it would delete the new one.
        const COLstring oldPath = KOVAfullPath(oldKeyStore, false);
        log("KOVA MS: Removing the old keystore: " + oldPath);
        removeIfPresent(oldPath);
    }
}

void KOVAmsController::changeKeyStorePassword(const COLstring& plainFile, const COLstring& password) {
    log("KOVA MS: Changing the key store password.");
    TRErootInstance root;
    passwordFile passwords;
    passwords.initialize(root.instance());
    // The whole file is read, one value changed and everything written back to the same path, so
    // the other entries are carried over. The file must already be deciphered; enciphering it
    // again is up to the caller.
    passwordFileRead(passwords, plainFile);
    passwords.setKeyStorePassword(password);
    passwordFileWrite(passwords, plainFile);
}
