/*
 * Asks the user for files, a folder or a colour, or takes a prepared answer instead. The public
 * functions fill a CommonDialogRequest; Answered offers it to the hook or the environment, and a
 * toolkit chooser is built only when no answer comes back. Files and folders share RunFileDialog,
 * which returns a list that the single-path functions cut to its first entry, while ChooseColor
 * runs its own chooser. An empty result stands for cancelling.
 */
#include "platform/dialog/common_dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/shell/special_folders.h"
#include "platform/widgets/widget_windows.h"

namespace platform {
namespace {

// Never freed, so the hook can still be called while static objects are being destroyed.
CommonDialogHook& Hook() {
    static auto* hook = new CommonDialogHook;  // for the whole run
    return *hook;
}

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// The answer ORVO_FILEDIALOG_ANSWER gives, logged as a user would see it.
std::optional<CommonDialogAnswer> AnswerFromEnvironment(const CommonDialogRequest& request) {
    const char* answer = std::getenv("ORVO_FILEDIALOG_ANSWER");
    // Colour requests are not answered from the environment; they go on to the real chooser unless
    // a hook answers.
    if (!answer || request.kind == CommonDialogRequest::kColor) return std::nullopt;
    const QString text = QString::fromUtf8(answer);
    // The newlines are replaced in a copy, because text itself is still split at them below.
    std::fprintf(stderr, "filedialog %s -> %s\n", Q(request.title).toUtf8().constData(),
                 QString(text).replace(QLatin1Char('\n'), QLatin1Char('|')).toUtf8().constData());
    std::fflush(stderr);
    CommonDialogAnswer result;
    if (text == QLatin1String("cancel")) {
        result.cancelled = true;
        return result;
    }
    // A value of "/a/x.txt" and "/a/y.txt" on two lines gives two paths to kOpenFiles, but only
    // the first to kOpenFile and kFolder. A variable that is set but holds no path counts as
    // cancelled.
    for (const QString& path : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) result.paths.push_back(path.toStdWString());
    if (request.kind != CommonDialogRequest::kOpenFiles && result.paths.size() > 1) result.paths.resize(1);
    result.cancelled = result.paths.empty();
    return result;
}

std::optional<CommonDialogAnswer> Answered(const CommonDialogRequest& request) {
    // A hook that is set has the last word: when it returns nullopt the real chooser shows and the
    // environment is not consulted.
    if (Hook()) return Hook()(request);
    return AnswerFromEnvironment(request);
}

// The chooser's type column takes its words from the icon provider, and the
// toolkit's Chinese catalogue has none of them: the words are ours.
class ChineseFileTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override {
        if (info.isDir()) return QStringLiteral("文件夹");
        // Neither a folder nor a regular file, for example a device or a link whose target is
        // gone.
        if (!info.isFile()) return QStringLiteral("未知");
        // Just the part after the last dot: "a.tar.gz" is shown as "GZ 文件".
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("文件") : suffix.toUpper() + QStringLiteral(" 文件");
    }
};

// Takes the handle of any control as well: window() climbs to the top-level widget, which becomes
// the chooser's parent. Null leaves the chooser without one.
QWidget* OwnerWidget(HWND owner) {
    QWidget* widget = owner ? WidgetOfWindow(owner) : nullptr;
    return widget ? widget->window() : nullptr;
}

std::vector<std::wstring> RunFileDialog(HWND owner, const CommonDialogRequest& request) {
    if (std::optional<CommonDialogAnswer> answer = Answered(request))
        return answer->cancelled ? std::vector<std::wstring>{} : answer->paths;
    ChineseFileTypes types;  // outlives the dialog that uses it
    QFileDialog dialog(OwnerWidget(owner), Q(request.title), QString(), Q(request.filter));
    // The toolkit's own chooser: the same on every desktop, and one that
    // tests can drive.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Types are taken as the folder is read: the words first, then the folder.
    dialog.setIconProvider(&types);
    if (!request.directory.empty()) dialog.setDirectory(Q(request.directory));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    switch (request.kind) {
    case CommonDialogRequest::kOpenFiles: dialog.setFileMode(QFileDialog::ExistingFiles); break;
    case CommonDialogRequest::kFolder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    // kOpenFile ends up here; kColor does not reach this function.
    default: dialog.setFileMode(QFileDialog::ExistingFile); break;
    }
    std::vector<std::wstring> paths;
    if (dialog.exec() != QDialog::Accepted) return paths;
    for (const QString& path : dialog.selectedFiles()) paths.push_back(path.toStdWString());
    return paths;
}

}  // namespace

void SetCommonDialogHook(CommonDialogHook hook) { Hook() = std::move(hook); }

// Walks the pairs by their zeros. For "Text", zero, "*.txt;*.log", zero, zero: display_end is 4,
// patterns_end is 16, the result gets "Text (*.txt *.log)", and at becomes 17, where the closing
// zero stops the loop. The argument must be built with its full length, since a string made from a
// plain wide pointer stops at the first zero.
std::wstring QtFileFilter(const std::wstring& zero_separated) {
    QStringList parts;
    size_t at = 0;
    while (at < zero_separated.size() && zero_separated[at] != L'\0') {
        const size_t display_end = zero_separated.find(L'\0', at);
        // A display text with no patterns after it is dropped; patterns that lack their own ending
        // zero are still taken, up to the end of the string.
        if (display_end == std::wstring::npos) break;
        const size_t patterns_end = zero_separated.find(L'\0', display_end + 1);
        const std::wstring display = zero_separated.substr(at, display_end - at);
        const std::wstring patterns = zero_separated.substr(
            display_end + 1, (patterns_end == std::wstring::npos ? zero_separated.size() : patterns_end) - display_end - 1);
        // The toolkit takes the patterns from the last parentheses, separated by spaces.
        parts << Q(display) + QStringLiteral(" (") + Q(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' ')) +
                     QLatin1Char(')');
        if (patterns_end == std::wstring::npos) break;
        at = patterns_end + 1;
    }
    return parts.join(QStringLiteral(";;")).toStdWString();
}

std::vector<std::wstring> GetOpenFileNames(HWND owner, const std::wstring& title, const std::wstring& qt_filter,
                                           const std::wstring& directory) {
    CommonDialogRequest request;
    request.kind = CommonDialogRequest::kOpenFiles;
    request.title = title;
    request.filter = qt_filter;
    request.directory = directory;
    return RunFileDialog(owner, request);
}

std::wstring GetOpenFileName(HWND owner, const std::wstring& title, const std::wstring& qt_filter,
                             const std::wstring& directory) {
    CommonDialogRequest request;
    request.kind = CommonDialogRequest::kOpenFile;
    request.title = title;
    request.filter = qt_filter;
    request.directory = directory;
    const std::vector<std::wstring> paths = RunFileDialog(owner, request);
    // paths may be empty after a cancel, so front() is called only after the test.
    return paths.empty() ? std::wstring() : paths.front();
}

std::wstring BrowseForFolder(HWND owner, const std::wstring& title, const std::wstring& start) {
    CommonDialogRequest request;
    request.kind = CommonDialogRequest::kFolder;
    request.title = title;
    // The default folder is filled in before the request is offered, so a hook sees the folder
    // that would really be used.
    request.directory = start.empty() ? QString::fromStdString(DocumentsFolder()).toStdWString() : start;
    const std::vector<std::wstring> paths = RunFileDialog(owner, request);
    return paths.empty() ? std::wstring() : paths.front();
}

// *color is both the colour shown first and the result; it stays unchanged when the user cancels.
BOOL ChooseColor(HWND owner, COLORREF* color) {
    if (!color) return FALSE;
    CommonDialogRequest request;
    request.kind = CommonDialogRequest::kColor;
    request.color = *color;
    if (std::optional<CommonDialogAnswer> answer = Answered(request)) {
        if (answer->cancelled) return FALSE;
        *color = answer->color & 0x00FFFFFF;
        return TRUE;
    }
    // A COLORREF holds blue, green, red from high to low byte: 0x00FF8000 is red 0, green 128,
    // blue 255.
    const QColor initial(static_cast<int>(*color & 0xFF), static_cast<int>((*color >> 8) & 0xFF),
                         static_cast<int>((*color >> 16) & 0xFF));
    const QColor chosen =
        QColorDialog::getColor(initial, OwnerWidget(owner), QString(), QColorDialog::DontUseNativeDialog);
    // getColor reports a cancel as an invalid colour.
    if (!chosen.isValid()) return FALSE;
    *color = RGB(static_cast<BYTE>(chosen.red()), static_cast<BYTE>(chosen.green()), static_cast<BYTE>(chosen.blue()));
    return TRUE;
}

}  // namespace platform
