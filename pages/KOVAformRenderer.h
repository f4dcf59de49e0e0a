// KOVAformRenderer.h - the base of every configuration form: what a request asks, and the checks.
//
// A form page's item names the form's renderer and, in its renderer information, the TSL
// template that draws the form. render looks at the request and either carries out the change
// and redirects to returnUrl, or draws the template with the messages of a failed check in the
// posted value "ErrorMessage". A form says through the operations below how an entry is
// prepared, read and checked, added, changed, checked for deletion, deleted and tested. The
// checks report only by addError; an empty error text means the check passed.
//
// With S the posted "Submit", A the query's "Action" and I the query's "Index" (its number; "-1"
// and numbers past the entries reach the operations as indexes past the entries; a form that
// edits one entry ignores the index):
//
//   A "Delete"             I not 0 on a list: checkDelete, then deleteEntry (or the refusal in
//                          the session's "ErrorMessage"); otherwise NotDeletedText there. The
//                          redirect either way
//   S empty, A "Test"      test and the redirect
//   S empty, A "Add"       prepareAdd; an error goes to the session's "ErrorMessage" and
//                          redirects, otherwise the form is drawn
//   S empty, A "Modify"    the form is drawn (how the Dashboard's link shows it)
//   S empty, any other A   a form of one setting is drawn; a list's page shows NotOpenedText
//                          alone, no field and no Save button: it names no entry to save
//   S set, A "Add"         on a list: readAndCheckAdd, then addEntry and the redirect
//   S set, A "Modify"      I not 0: readAndCheckModify and modifyEntry with index I - 1, then the
//                          redirect
//   S set, one entry       A "Modify" or none: the same with index 0
//   S set, anything else   the form is drawn with NotSavedText: a submitted form is saved or
//                          says why not, never drawn again as if it were saved
//
// A list's Delete button and Modify page also post the name of the entry they showed
// (EntryNameField). A delete or change that carries one runs only while entryName gives that very
// name at its index, line breaks aside (a browser posts each as CR LF); otherwise nothing changes
// and a delete goes back with ListChangedDeleteText in the session's "ErrorMessage", a change is
// drawn again with ListChangedSaveText: the list changed since the page was drawn, and its index
// now names another entry or none. A request without the name (made by hand) is taken by its index
// alone.
//
// Every change needs the form token (KOVAformToken::carried): without it a submitted add or
// change is drawn again with ExpiredText, and a delete or test runs nothing, puts ExpiredText in
// the session's "ErrorMessage" and redirects. Whenever the request has posted values, the posted
// "ErrorMessage" is set to the form's error text (empty when there is none), so that no request
// places markup of its own where the template shows the messages.
//
// A form's messages are fieldMessage(label, text), joined by "<br>". Labels and texts are the
// form's own markup; every value quoted in a message (a posted or stored name, another part's
// error description) goes through messageValue. The forms run on the web server's worker.
#pragma once

#include "TEMtslRenderer.h"

#include <cstdint>
#include <optional>

class KOVAformRenderer : public TEMtslRenderer {
public:
    /// The message of a change posted without the session's form token.
    static const char* const ExpiredText;
    /// The message of a submitted form that names no entry to add or change, or an action
    /// that is not its own.
    static const char* const NotSavedText;
    /// The message of a delete that names no entry, or of a form that edits one entry.
    static const char* const NotDeletedText;
    /// The message of a list's page opened without "Add" or "Modify", with a link to the
    /// Dashboard: it is all the page shows.
    static const char* const NotOpenedText;
    /// The message of a change whose entry no longer stands at its index.
    static const char* const ListChangedSaveText;
    /// The message of a delete whose entry no longer stands at its index.
    static const char* const ListChangedDeleteText;
    /// The posted field that names the entry a list's page showed: "EntryName".
    static const char* const EntryNameField;
    /// The longest name (client, server, route, party id, domain), in bytes: names become file
    /// names in KOVA MS's directories.
    static constexpr uint32_t MaxNameBytes = 128;

    /// The error text starts empty.
    KOVAformRenderer();
    ~KOVAformRenderer() override;

    /// Makes the session's form token when it lacks one, then runs the dispatch above.
    void render(COLostream& output) override;

    // ---- The form's operations. Indexes count from 0.

    /// Adds the entry read by readAndCheckAdd.
    virtual void addEntry() = 0;
    /// Changes the entry at the index to the values read by readAndCheckModify.
    virtual void modifyEntry(uint32_t index) = 0;
    /// Deletes the entry at the index.
    virtual void deleteEntry(uint32_t index) = 0;
    /// Reads and checks the posted values of a new entry; problems through addError.
    virtual void readAndCheckAdd() = 0;
    /// Reads and checks the posted values of the entry at the index; problems through addError.
    virtual void readAndCheckModify(uint32_t index) = 0;
    /// Checks, before the add form is shown, that an entry can be added. Does nothing here.
    virtual void prepareAdd();
    /// Checks that the entry at the index may be deleted. Does nothing here.
    virtual void checkDelete(uint32_t index);
    /// Runs the form's test (the test mail). Does nothing here.
    virtual void test();
    /// The page the browser goes to after a change, a test or an error found before the form.
    virtual COLstring returnUrl() = 0;
    /// Whether the form edits one entry (a setting), not a list: it only changes, and a
    /// submitted form that names no entry changes that one. False here.
    virtual bool editsOneEntry() const;
    /// The name of the list's entry at the index, none past the list; called with
    /// KOVAconfigurationLock() held. None here (a form of one setting names no entry).
    virtual std::optional<COLstring> entryName(uint32_t index);

    // ---- Messages

    /// The messages so far, "<br>" between them; empty when every check passed.
    const COLstring& errorText() const;
    /// Appends the message, after a "<br>" when the error text is not empty.
    void addError(const COLstring& message);
    /// Whether the request posts EntryNameField (even empty): the page that sent it named its
    /// entry.
    static bool carriesEntryName(TEMpageHandler& page);
    /// Whether every byte is a decimal digit; the empty text is digits.
    static bool isDigits(const COLstring& text);
    /// "<b>", the label, "</b>: " and the text.
    static COLstring fieldMessage(const COLstring& label, const COLstring& text);
    /// The value as a message may quote it: HTML-escaped (XMLiosDataFilter).
    static COLstring messageValue(const COLstring& value);
    /// Whether a posted name names the stored one: equal once every line break of either (CR LF,
    /// a lone CR or a lone LF) is one CR LF. A browser posts each line break of a field, a list's
    /// option included, as CR LF, while a name from a hand-edited Configuration.xml may hold LF
    /// or CR alone.
    static bool sameName(const COLstring& stored, const COLstring& posted);

    // ---- Field checks: each adds its field's message and returns false when the value fails.

    /// "Required field has no value." for an empty value.
    bool checkRequired(const COLstring& label, const COLstring& value);
    /// checkRequired, then "Invalid integer." when the value is not digits or is beyond
    /// 4,294,967,295.
    bool checkInteger(const COLstring& label, const COLstring& value);
    /// checkInteger, then "The port must be from 1 to 65535." outside that range.
    bool checkPort(const COLstring& label, const COLstring& value);
    /// "The value must not contain control characters." for a byte below 0x20 or 0x7F (TAB,
    /// LF and CR too); with maxBytes not 0, "The value must be at most <maxBytes> bytes long."
    /// for a longer value.
    bool checkText(const COLstring& label, const COLstring& value, uint32_t maxBytes = 0);
    /// The check of a name (server, client, route): "Required field has no value." for a value
    /// that is empty or only spaces, "The name may not begin or end with a space." for one that
    /// begins or ends with a space, then checkText with MaxNameBytes.
    bool checkName(const COLstring& label, const COLstring& value);
    /// The check of an engine's definition file, found and checked as the engine does when it
    /// loads it (AckEngineQsd::findQsdFile), so the server or client starts with it: tooLarge for
    /// a stored file past AckEngineQsd::MaxQsdFileBytes, notFound for anything else it refuses.
    bool checkQsdFile(const COLstring& label, const COLstring& value, const char* notFound,
                      const char* tooLarge);
    /// The value's leading digits as a number; 0 when it has none, 4,294,967,295 when they
    /// are more.
    static uint32_t readUnsigned(const COLstring& value);

private:
    /// The steps of the dispatch above; each checks the form token first.
    void save(COLostream& output, bool add, uint32_t index);
    void deleteAt(uint32_t index);
    void runTest();
    /// Whether a list's request names its entry and entryName gives another name, or none, at
    /// the index; read under KOVAconfigurationLock().
    bool listChanged(uint32_t index);
    /// Stores the error text in the session's "ErrorMessage" and redirects.
    void redirectWithSessionError();
    /// Sets the posted "ErrorMessage" when there are posted values, then draws the template.
    void showForm(COLostream& output);
    /// Adds NotOpenedText and writes the messages where the template would show them, and
    /// nothing else.
    void showNotOpened(COLostream& output);

    struct Member;
    std::unique_ptr<Member> pMember;
};
