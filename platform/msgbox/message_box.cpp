#include "platform/msgbox/message_box.h"

#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {
namespace {

QString FromWide(const wchar_t* text) { return QString::fromWCharArray(text ? text : L""); }

int AnswerFromEnvironment() {
    const char* answer = std::getenv("ORVO_MSGBOX_ANSWER");
    if (!answer) return 0;
    if (!std::strcmp(answer, "yes")) return IDYES;
    if (!std::strcmp(answer, "no")) return IDNO;
    if (!std::strcmp(answer, "cancel")) return IDCANCEL;
    if (!std::strcmp(answer, "ok")) return IDOK;
    return 0;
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

int MessageBox(HWND, const wchar_t* text, const wchar_t* caption, UINT type) {
    if (const int answer = AnswerFromEnvironment()) {
        std::fprintf(stderr, "msgbox %s: %s -> %s\n", FromWide(caption).toStdString().c_str(),
                     FromWide(text).toStdString().c_str(), AnswerName(answer));
        std::fflush(stderr);
        return answer;
    }
    QMessageBox box;
    box.setWindowTitle(FromWide(caption));
    box.setText(FromWide(text));
    box.setIcon((type & MB_ICONQUESTION) ? QMessageBox::Question : QMessageBox::Information);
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
