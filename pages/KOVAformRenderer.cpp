// KOVAformRenderer.cpp - the base of every configuration form: what a request asks, and the checks.
#include "KOVAformRenderer.h"

#include "AckEngineQsd.h"
#include "COLerror.h"
#include "COLlocker.h"
#include "COLostream.h"
#include "Configuration.h"
#include "FMTfunctions.h"
#include "KOVAformToken.h"
#include "KOVAsharedConstants.h"
#include "TEMpageHandler.h"
#include "XMLiosDataFilter.h"

#include <string>

const char* const KOVAformRenderer::ExpiredText = "The form has expired. Please submit it again.";
const char* const KOVAformRenderer::NotSavedText =
    "Nothing was saved: this page was not opened to add or change an entry. Open the form again "
    "through its Add or Modify link on the Dashboard, or its link on its tab, and save it there.";
const char* const KOVAformRenderer::NotDeletedText =
    "Nothing was deleted: the request does not name an entry that can be deleted. Use the Delete "
    "button beside the entry on the Dashboard.";
const char* const KOVAformRenderer::NotOpenedText =
    "Nothing can be saved here: this page was not opened to add or change an entry. Open it through "
    "its Add or Modify link on the <a href=\"dashboard.html\">Dashboard</a>.";
const char* const KOVAformRenderer::ListChangedSaveText =
    "Nothing was saved: the list changed since this page was opened. Open the entry again from the "
    "Dashboard.";
const char* const KOVAformRenderer::ListChangedDeleteText =
    "Nothing was deleted: the list changed since this Delete button was shown. Use the Delete button "
    "beside the entry on the Dashboard again.";
const char* const KOVAformRenderer::EntryNameField = "EntryName";

// Holds the messages that addError gathers. Nothing in this class empties the text, so whatever is
// added stays for the life of the form object, and a single message is enough to stop a save or a
// delete.
struct KOVAformRenderer::Member {
    COLstring ErrorText;
};

KOVAformRenderer::KOVAformRenderer() : pMember(new Member) {}

// Defaulted here and not in the header, because the unique_ptr can only destroy Member where the
// struct is complete.
KOVAformRenderer::~KOVAformRenderer() = default;

void KOVAformRenderer::prepareAdd() {}

void KOVAformRenderer::checkDelete(uint32_t) {}

void KOVAformRenderer::test() {}

const COLstring& KOVAformRenderer::errorText() const { return pMember->ErrorText; }

// The message goes in as markup, unescaped, so a caller passes quoted values through messageValue
// first. "A" followed by "B" gives "A<br>B".
void KOVAformRenderer::addError(const COLstring& message) {
    if (pMember->ErrorText.size() != 0) {
        pMember->ErrorText += "<br>";
    }
    pMember->ErrorText += message;
}

void KOVAformRenderer::render(COLostream& output) {
    COL_PRECONDITION(pageHandler() != 0);
    // Comes before any branch: a form drawn below needs a token to post back, and save, deleteAt
    // and runTest all ask for it.
    KOVAformToken::ensure(*pageHandler());
    // Submit is read from the posted values but the action from the query, so the two vary
    // independently. A delete is decided before Submit is looked at, while "Test" runs only
    // without it.
    const bool submitted = postValue(KOVAformSubmit).size() != 0;
    const COLstring& action = getValue(KOVAformAction);
    const bool isAdd = action.compare(KOVAformAdd) == 0;
    const bool isModify = action.compare(KOVAformModify) == 0;
    const bool isDelete = action.compare(KOVAformDelete) == 0;
    // A negative number lands past the entries, where the page data (on a page without it, the
    // list) refuses it; a request that names its entry finds none there.
    const int number = getIntValue(KOVAformIndex);
    // Index counts from 1 in the request and from 0 in the operations: 1 becomes 0, and -1 becomes
    // -2, which wraps to 4294967294. The 64-bit step keeps the subtraction from overflowing at the
    // smallest int.
    const auto index = static_cast<uint32_t>(static_cast<int64_t>(number) - 1);
    const bool lists = !editsOneEntry();

    if (isDelete) {
        // A number of 0 would wrap to 4294967295, so it is taken as naming no entry and is
        // answered here without reaching deleteAt.
        if (lists && number != 0) {
            deleteAt(index);
        } else {
            addError(NotDeletedText);
            redirectWithSessionError();
        }
    } else if (!submitted) {
        if (action.compare(KOVAformTest) == 0) {
            runTest();
        } else if (isAdd) {
            // prepareAdd returns nothing, so its refusal is seen only through the error text. It
            // must run before the form is drawn, as the answer is then a redirect instead of a
            // page.
            prepareAdd();
            if (errorText().size() != 0) {
                redirectWithSessionError();
            } else {
                showForm(output);
            }
        } else if (lists && !isModify) {
            showNotOpened(output);
        } else {
            showForm(output);
        }
    } else if (isAdd && lists) {
        // The 0 is a filler: with add set, save calls only operations that take no index.
        save(output, true, 0);
    } else if (isModify && number != 0) {
        save(output, false, index);
    } else if (!lists && (isModify || action.size() == 0)) {
        // The one entry needs no name; its forms ignore the index.
        save(output, false, 0);
    } else {
        // A form shown again without a word would look saved.
        addError(NotSavedText);
        showForm(output);
    }
}

bool KOVAformRenderer::editsOneEntry() const { return false; }

std::optional<COLstring> KOVAformRenderer::entryName(uint32_t) { return std::nullopt; }

// Walks the posted keys instead of testing the value's size, so that a name posted empty still
// counts as carried and is compared, not taken for a request without a name.
bool KOVAformRenderer::carriesEntryName(TEMpageHandler& page) {
    for (auto& values = page.postValues(); values.moveNext();) {
        if (values.key().compare(EntryNameField) == 0) {
            return true;
        }
    }
    return false;
}

bool KOVAformRenderer::listChanged(uint32_t index) {
    if (editsOneEntry() || !carriesEntryName(*pageHandler())) {
        return false;
    }
    // The forms run one request at a time on the web server's worker, so the entry found here is
    // the one that the change or delete that follows finds.
    COLlocker lock(KOVAconfigurationLock());
    // entryName expects the lock to be held. It is released again on return, which matters because
    // the operations that follow, such as the receiver form's deleteEntry, take it themselves.
    const std::optional<COLstring> name = entryName(index);
    // Compared byte for byte, an entry whose name holds a line break could never be saved or
    // deleted.
    return !name || !sameName(*name, postValue(EntryNameField));
}

bool KOVAformRenderer::sameName(const COLstring& stored, const COLstring& posted) {
    const auto withCrLfBreaks = [](const COLstring& text) {
        return FMTmakeMessagePrintable(text, "\r\n", COLstring::npos);
    };
    // Both sides get the same conversion, so a stored "A", LF, "B" equals a posted "A", CR LF,
    // "B". Other differences, such as letter case, still count in the comparison.
    return withCrLfBreaks(stored).compare(withCrLfBreaks(posted)) == 0;
}

void KOVAformRenderer::save(COLostream& output, bool add, uint32_t index) {
    // The order matters: token, then the entry's identity, then the field checks, then the change.
    // Each failure skips the later steps and falls through to showForm with its message.
    if (!KOVAformToken::carried(*pageHandler())) {
        addError(ExpiredText);
    } else if (!add && listChanged(index)) {
        addError(ListChangedSaveText);
    } else {
        if (add) {
            readAndCheckAdd();
        } else {
            readAndCheckModify(index);
        }
        // The change runs only after the checks of the same object, and may rely on what they
        // kept: the receiver form's checkFields finds the client name that its readFields then
        // stores.
        if (errorText().size() == 0) {
            if (add) {
                addEntry();
            } else {
                modifyEntry(index);
            }
            // Reached only when the operation returned normally; an exception from it passes out
            // before the redirect. The return keeps the form from being drawn as well.
            redirect(returnUrl());
            return;
        }
    }
    showForm(output);
}

void KOVAformRenderer::deleteAt(uint32_t index) {
    if (!KOVAformToken::carried(*pageHandler())) {
        addError(ExpiredText);
    } else if (listChanged(index)) {
        addError(ListChangedDeleteText);
    } else {
        checkDelete(index);
        if (errorText().size() == 0) {
            deleteEntry(index);
            redirect(returnUrl());
            return;
        }
    }
    // A delete has no form of its own to draw again, so the refusal travels in the session to the
    // page at returnUrl.
    redirectWithSessionError();
}

void KOVAformRenderer::runTest() {
    if (!KOVAformToken::carried(*pageHandler())) {
        addError(ExpiredText);
        redirectWithSessionError();
        return;
    }
    test();
    redirect(returnUrl());
}

void KOVAformRenderer::redirectWithSessionError() {
    setSessionValue(KOVAformErrorMessage, errorText());
    redirect(returnUrl());
}

void KOVAformRenderer::showForm(COLostream& output) {
    // Any posted value may be a POST of another page's making: the posted "ErrorMessage" is
    // always the form's own.
    if (postValues().moveNext()) {
        pageHandler()->addPostValue(KOVAformErrorMessage, errorText());
    }
    // The qualified name calls the base class's drawing directly. A plain render call would enter
    // the dispatch above again.
    TEMtslRenderer::render(output);
}

void KOVAformRenderer::showNotOpened(COLostream& output) {
    addError(NotOpenedText);
    if (postValues().moveNext()) {
        pageHandler()->addPostValue(KOVAformErrorMessage, errorText());
    }
    // Fields here would be saved nowhere: the page shows only what to do.
    output << "<div id=\"message\"><p class=\"message\">" << errorText() << "</p></div>";
}

bool KOVAformRenderer::isDigits(const COLstring& text) {
    for (uint32_t i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

COLstring KOVAformRenderer::fieldMessage(const COLstring& label, const COLstring& text) {
    return "<b>" + label + "</b>: " + text;
}

COLstring KOVAformRenderer::messageValue(const COLstring& value) {
    COLstring escaped;
    XMLiosDataFilter filter(&escaped);
    // The length is passed along, so the value's end does not depend on a terminating zero byte.
    filter.write(value.c_str(), value.size());
    filter.endValue();
    return escaped;
}

bool KOVAformRenderer::checkRequired(const COLstring& label, const COLstring& value) {
    if (value.size() == 0) {
        addError(fieldMessage(label, "Required field has no value."));
        return false;
    }
    return true;
}

bool KOVAformRenderer::checkName(const COLstring& label, const COLstring& value) {
    // A name is told apart by its look: a blank one shows as an empty row, and "Local " beside
    // "Local" would name two entries and two files that a user cannot tell apart.
    uint32_t spaces = 0;
    while (spaces < value.size() && value[spaces] == ' ') {
        ++spaces;
    }
    if (spaces == value.size()) {
        addError(fieldMessage(label, "Required field has no value."));
        return false;
    }
    // Reading the last byte is allowed here because an empty value has already returned above: its
    // 0 spaces equal its size of 0.
    if (spaces != 0 || value[value.size() - 1] == ' ') {
        addError(fieldMessage(label, "The name may not begin or end with a space."));
        return false;
    }
    return checkText(label, value, MaxNameBytes);
}

bool KOVAformRenderer::checkInteger(const COLstring& label, const COLstring& value) {
    // Must come first, since isDigits accepts the empty text.
    if (!checkRequired(label, value)) {
        return false;
    }
    // Past 32 bits the value would wrap where it is stored.
    uint32_t first = 0;
    // Leading zeros are skipped so that they do not count towards the ten digits, but the last
    // digit stays: "000" leaves "0", and "0004294967295" leaves ten digits and passes.
    while (first + 1 < value.size() && value[first] == '0') {
        ++first;
    }
    const uint32_t significant = value.size() - first;
    // Of two digit strings of equal length, the greater in text order is also the greater number,
    // so ten digits can be compared without converting them: "4294967296" is refused. The isDigits
    // test before it ensures that only digits are compared.
    if (!isDigits(value) || significant > 10 ||
        (significant == 10 && std::string(value.c_str() + first) > "4294967295")) {
        addError(fieldMessage(label, "Invalid integer."));
        return false;
    }
    return true;
}

bool KOVAformRenderer::checkPort(const COLstring& label, const COLstring& value) {
    if (!checkInteger(label, value)) {
        return false;
    }
    // checkInteger has passed, so the conversion covers the whole value and cannot be cut off at
    // the limit. "0080" reads as 80 and passes; "70000" is a valid integer but fails here.
    const uint32_t port = readUnsigned(value);
    if (port == 0 || port > 65535) {
        addError(fieldMessage(label, "The port must be from 1 to 65535."));
        return false;
    }
    return true;
}

bool KOVAformRenderer::checkText(const COLstring& label, const COLstring& value, uint32_t maxBytes) {
    bool passed = true;
    for (uint32_t i = 0; i < value.size(); ++i) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below
        // 0x20; the cast keeps accented letters from being refused as control characters.
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte < 0x20 || byte == 0x7F) {
            addError(fieldMessage(label, "The value must not contain control characters."));
            passed = false;
            break;
        }
    }
    // Saved, another byte comes back as a character of its own: two names that differ so
    // would be one after a restart.
    if (passed && !XMLiosDataFilter::isUtf8(value.c_str(), value.size())) {
        addError(fieldMessage(label, "The value must be UTF-8 text."));
        passed = false;
    }
    // Judged even after an earlier failure, so one value can add two messages. The limit counts
    // bytes, not characters: 65 two-byte letters are 130 bytes and exceed a limit of 128.
    if (maxBytes != 0 && value.size() > maxBytes) {
        addError(fieldMessage(
            label, ("The value must be at most " + std::to_string(maxBytes) + " bytes long.").c_str()));
        passed = false;
    }
    return passed;
}

bool KOVAformRenderer::checkQsdFile(const COLstring& label, const COLstring& value, const char* notFound,
                                    const char* tooLarge) {
    // Filled by findQsdFile but not used here; only the result decides the check.
    COLstring path;
    switch (AckEngineQsd::findQsdFile(value, path)) {
    case AckEngineQsd::QsdFile::Usable:
        return true;
    case AckEngineQsd::QsdFile::TooLarge:
        addError(fieldMessage(label, tooLarge));
        return false;
    // A missing file and a refused one share the notFound message, so the user is not told which
    // it was.
    case AckEngineQsd::QsdFile::Missing:
    case AckEngineQsd::QsdFile::Refused:
        break;
    }
    addError(fieldMessage(label, notFound));
    return false;
}

uint32_t KOVAformRenderer::readUnsigned(const COLstring& value) {
    uint64_t number = 0;
    for (uint32_t i = 0; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        // The sum is 64 bits wide and checked after each digit, so it is at most 4294967295 * 10 +
        // 9 before the limit is applied and cannot wrap. "80abc" stops at the "a" and gives 80.
        number = number * 10 + static_cast<uint64_t>(value[i] - '0');
        if (number > UINT32_MAX) {
            return UINT32_MAX;
        }
    }
    return static_cast<uint32_t>(number);
}
