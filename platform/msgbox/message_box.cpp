/*
 * Gets the answer to a modal question from the first source that gives a nonzero one: the
 * installed hook, then the environment's answer list, then a real QMessageBox. Zero means "no
 * answer" between these stages, so an unknown word in the list falls through to the box on screen.
 * The hook and the position in the list last for the whole process.
 */
#include "platform/msgbox/message_box.h"

#include <QMessageBox>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

QString FromWide(const wchar_t* text) { return QString::fromWCharArray(text ? text : L""); }

MessageBoxHook& Hook() {
    // Allocated and not deleted, so the hook stays usable while other static objects are being
    // destroyed at exit.
    static auto* hook = new MessageBoxHook;  // for the whole run
    return *hook;
}

// The match is exact, with no trimming or case folding: "yes, no" gives " no" as its second word,
// which counts as 0.
int AnswerOf(const std::string& word) {
    if (word == "yes") return IDYES;
    if (word == "no") return IDNO;
    if (word == "cancel") return IDCANCEL;
    if (word == "ok") return IDOK;
    return 0;
}

// The next answer of the comma-separated list; the last one stays.
int AnswerFromEnvironment() {
    static size_t used = 0;  // boxes answered so far
    const char* answers = std::getenv("ORVO_MSGBOX_ANSWER");
    if (!answers) return 0;
    std::vector<std::string> words;
    std::string word;
    for (const char* c = answers;; ++c) {
        if (*c == ',' || *c == '\0') {
            words.push_back(word);
            word.clear();
            if (!*c) break;
        } else {
            word += *c;
        }
    }
    // The terminating null also pushes a word, so the list has at least one and size() - 1 can't
    // wrap. With "yes,no" the indexes run 0, 1, 1: yes, no, no.
    const std::string& next = words[std::min(used, words.size() - 1)];
    ++used;
    return AnswerOf(next);
}

const char* AnswerName(int answer) {
    switch (answer) {
    case IDYES: return "yes";
    case IDNO: return "no";
    case IDCANCEL: return "cancel";
    default: return "ok";
    }
}

}  // namespace

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

int MessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
    if (Hook())
        if (const int answer = Hook()(owner, text, caption, type)) return answer;
    if (const int answer = AnswerFromEnvironment()) {
        std::fprintf(stderr, "msgbox %s: %s -> %s\n", FromWide(caption).toStdString().c_str(),
                     FromWide(text).toStdString().c_str(), AnswerName(answer));
        std::fflush(stderr);
        return answer;
    }
    QMessageBox box;
    box.setWindowTitle(FromWide(caption));
    box.setText(FromWide(text));
    // Icon and buttons sit in separate hex digits of type: 0x34 splits into 0x30, the warning
    // icon, and 0x4, the Yes and No buttons.
    switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    default: box.setIcon(QMessageBox::Information); break;
    }
    switch (type & 0xF) {
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return (type & 0xF) == MB_OK ? IDOK : IDCANCEL;
    }
}

}  // namespace platform
