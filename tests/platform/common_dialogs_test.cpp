// The common choosers and the message box: the filter in the toolkit's form,
// answers from the in-process hooks and from the environment (with the log
// line a headless run leaves), and the real file chooser driven by a timer.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QStringList>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/dialog/common_dialogs.h"
#include "platform/msgbox/message_box.h"
#include "tests/support/test_support.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test and restores it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_.empty())
            unsetenv(name_);
        else
            setenv(name_, old_.c_str(), 1);
    }

private:
    const char* name_;
    std::string old_;
};

// A literal with its inner zeros (the terminating one left out).
template <size_t N>
std::wstring Zeros(const wchar_t (&text)[N]) {
    return std::wstring(text, N - 1);
}

TEST(FileFilter, ZeroSeparatedPairsBecomeTheToolkitsForm) {
    const std::wstring media = Zeros(L"媒体文件(所有格式)\0*.wma;*.rm;*.mp3;*.ape;*.aac\0Real Audio file\0*.ra;*.ram;*.rm\0\0");
    struct Case {
        std::wstring in;
        std::wstring out;
    };
    const std::vector<Case> cases = {
        {media, L"媒体文件(所有格式) (*.wma *.rm *.mp3 *.ape *.aac);;Real Audio file (*.ra *.ram *.rm)"},
        {Zeros(L"所有歌词文件(*.lrc,*.txt)\0*.lrc;*.txt\0所有文件(*.*)\0*.*\0\0"),
         L"所有歌词文件(*.lrc,*.txt) (*.lrc *.txt);;所有文件(*.*) (*.*)"},
        {Zeros(L"\0\0"), L""},
        {L"", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(QtFileFilter(c.in), c.out);
}

TEST(CommonDialogs, TheHookAnswersEachKindAndSeesTheRequest) {
    ScopedEnv documents("XDG_DOCUMENTS_DIR", "/srv/docs");
    std::vector<CommonDialogRequest> seen;
    CommonDialogAnswer next;
    SetCommonDialogHook([&](const CommonDialogRequest& request) -> std::optional<CommonDialogAnswer> {
        seen.push_back(request);
        return next;
    });
    next.paths = {L"/m/a.mp3", L"/m/b.mp3"};
    EXPECT_EQ(GetOpenFileNames(nullptr, L"打开媒体文件", L"MP3 (*.mp3)", L"/m"), next.paths);
    EXPECT_EQ(GetOpenFileName(nullptr, L"打开歌词文件", L"LRC (*.lrc)"), L"/m/a.mp3");
    next.paths = {L"/m"};
    EXPECT_EQ(BrowseForFolder(nullptr, L"添加文件夹"), L"/m");
    next.color = RGB(0x12, 0x34, 0x56);
    COLORREF color = RGB(1, 2, 3);
    EXPECT_TRUE(ChooseColor(nullptr, &color));
    EXPECT_EQ(color, RGB(0x12, 0x34, 0x56));
    next.cancelled = true;
    EXPECT_TRUE(GetOpenFileNames(nullptr, L"t", L"").empty());
    EXPECT_EQ(BrowseForFolder(nullptr, L"t", L"/start"), L"");
    EXPECT_FALSE(ChooseColor(nullptr, &color));
    EXPECT_EQ(color, RGB(0x12, 0x34, 0x56));  // a cancelled choice changes nothing
    SetCommonDialogHook(nullptr);

    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0].kind, CommonDialogRequest::kOpenFiles);
    EXPECT_EQ(seen[0].title, L"打开媒体文件");
    EXPECT_EQ(seen[0].filter, L"MP3 (*.mp3)");
    EXPECT_EQ(seen[0].directory, L"/m");
    EXPECT_EQ(seen[1].kind, CommonDialogRequest::kOpenFile);
    EXPECT_EQ(seen[2].kind, CommonDialogRequest::kFolder);
    EXPECT_EQ(seen[2].directory, L"/srv/docs");  // the folder chooser starts in the documents
    EXPECT_EQ(seen[3].kind, CommonDialogRequest::kColor);
    EXPECT_EQ(seen[3].color, RGB(1, 2, 3));
    EXPECT_EQ(seen[5].directory, L"/start");
}

TEST(CommonDialogs, TheEnvironmentAnswersFilesAndFoldersAndIsLogged) {
    struct Case {
        const char* answer;
        std::vector<std::wstring> files;
        std::wstring folder;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"/a/一.mp3\n/a/b.mp3\n", {L"/a/一.mp3", L"/a/b.mp3"}, L"/a/一.mp3", "filedialog 打开 -> /a/一.mp3|/a/b.mp3|\n"},
        {"cancel", {}, L"", "filedialog 打开 -> cancel\n"},
        {"", {}, L"", "filedialog 打开 -> \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ScopedEnv env("ORVO_FILEDIALOG_ANSWER", c.answer);
        testing::internal::CaptureStderr();
        EXPECT_EQ(GetOpenFileNames(nullptr, L"打开", L""), c.files);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, c.log);
        testing::internal::CaptureStderr();
        EXPECT_EQ(BrowseForFolder(nullptr, L"打开"), c.folder);
        testing::internal::GetCapturedStderr();
    }
}

// The chooser reads its folder and sorts it in the background, and what it
// selects follows the rows as they stand: wait, as a user would, until the
// three files show sorted by name.
void WaitForTheSortedFiles(QFileDialog* dialog) {
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    auto shown = [view] {
        QStringList names;
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
            if (const QString name = view->model()->index(row, 0, view->rootIndex()).data().toString();
                name.endsWith(".mp3"))
                names << name;
        return names;
    };
    QElapsedTimer waited;
    waited.start();
    while (shown() != QStringList{"a.mp3", "b.mp3", "c.mp3"} && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(shown(), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
}

// Acts on the chooser once it shows and its files are sorted; it is closed
// whatever happens.
void DriveTheChooser(const std::function<void(QFileDialog*)>& act) {
    auto* poll = new QTimer;
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            poll->stop();
            poll->deleteLater();
            WaitForTheSortedFiles(dialog);
            act(dialog);
            if (dialog->isVisible()) dialog->reject();
            return;
        }
    });
    poll->start();
}

// The real chooser, driven from a timer as a user would: one file, then
// three in the order the chooser lists them.
TEST(CommonDialogs, TheRealFileChooserReturnsFullPathsInItsOrder) {
    const fs::path folder = fs::path(orvo_test::TempDir("filedialog"));
    for (const char* name : {"c.mp3", "a.mp3", "b.mp3", "notes.txt"}) std::ofstream(folder / name) << "x";
    const std::wstring filter = QtFileFilter(Zeros(L"MP3\0*.mp3\0\0"));
    DriveTheChooser([&](QFileDialog* dialog) {
        // As a click on the row does.
        auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        const QModelIndexList b = view->model()->match(view->model()->index(0, 0, view->rootIndex()), Qt::DisplayRole,
                                                       QStringLiteral("b.mp3"), 1, Qt::MatchExactly);
        ASSERT_EQ(b.size(), 1);
        view->setCurrentIndex(b.front());
        static_cast<QDialog*>(dialog)->accept();  // as the chooser's Open button does
    });
    EXPECT_EQ(GetOpenFileNames(nullptr, L"打开媒体文件", filter, folder.wstring()),
              std::vector<std::wstring>{(folder / "b.mp3").wstring()});
    DriveTheChooser([&](QFileDialog* dialog) {
        auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        view->selectAll();
        static_cast<QDialog*>(dialog)->accept();  // as the chooser's Open button does
    });
    EXPECT_EQ(GetOpenFileNames(nullptr, L"打开媒体文件", filter, folder.wstring()),
              (std::vector<std::wstring>{(folder / "a.mp3").wstring(), (folder / "b.mp3").wstring(),
                                         (folder / "c.mp3").wstring()}));
    DriveTheChooser([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_TRUE(GetOpenFileNames(nullptr, L"打开媒体文件", filter, folder.wstring()).empty());
}

// The detail view's type column speaks Chinese: the toolkit's catalogue
// leaves "Folder" and "mp3 File" in English.
TEST(CommonDialogs, TheRealFileChoosersTypeColumnIsChinese) {
    const fs::path folder = fs::path(orvo_test::TempDir("filedialog-types"));
    for (const char* name : {"c.mp3", "a.mp3", "b.mp3"}) std::ofstream(folder / name) << "x";
    fs::create_directories(folder / "专辑");
    std::map<QString, QString> types;
    DriveTheChooser([&types](QFileDialog* dialog) {
        auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            types[model->index(row, 0, root).data().toString()] = model->index(row, 2, root).data().toString();
    });
    GetOpenFileNames(nullptr, L"打开媒体文件", QtFileFilter(Zeros(L"MP3\0*.mp3\0\0")), folder.wstring());
    EXPECT_EQ(types[QStringLiteral("专辑")], QStringLiteral("文件夹"));
    EXPECT_EQ(types[QStringLiteral("a.mp3")], QStringLiteral("MP3 文件"));
}

TEST(MessageBoxes, TheHookAndThenTheEnvironmentSequenceAnswer) {
    SetMessageBoxHook([](HWND, const wchar_t* text, const wchar_t*, UINT) {
        return std::wstring(text) == L"问" ? IDNO : 0;
    });
    ScopedEnv env("ORVO_MSGBOX_ANSWER", "yes,cancel");
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox(nullptr, L"问", L"音乐Orvo", MB_YESNO), IDNO);  // the hook's
    EXPECT_EQ(MessageBox(nullptr, L"其他", L"音乐Orvo", MB_YESNO), IDYES);
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(MessageBox(nullptr, L"二", L"音乐Orvo", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, L"三", L"音乐Orvo", MB_YESNOCANCEL), IDCANCEL);  // the last stays
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "msgbox 音乐Orvo: 其他 -> yes\nmsgbox 音乐Orvo: 二 -> cancel\nmsgbox 音乐Orvo: 三 -> cancel\n");
}

}  // namespace
