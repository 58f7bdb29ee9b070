#pragma once
// Aids for the window tests: an own settings folder per test, and a
// watcher that answers the modal windows the program opens.

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QStringList>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/Globals.h"
#include "app/Settings.h"
#include "tests/TestSupport.h"

// Readable failure messages for Qt's texts.
inline void PrintTo(const QString& Text, std::ostream* Out) { *Out << '"' << Text.toStdString() << '"'; }
inline void PrintTo(const QStringList& Texts, std::ostream* Out)
{
    *Out << '{' << Texts.join(QStringLiteral(" | ")).toStdString() << '}';
}
// And in the notes that follow a failed check.
inline std::ostream& operator<<(std::ostream& Out, const QString& Text)
{
    PrintTo(Text, &Out);
    return Out;
}
inline std::ostream& operator<<(std::ostream& Out, const QStringList& Texts)
{
    PrintTo(Texts, &Out);
    return Out;
}

namespace tamarack {

inline QString FixturePath(const char* Name)
{
    return QStringLiteral(TAMARACK_FIXTURES "/") + QString::fromUtf8(Name);
}

inline QString QPathOf(const TTempDir& Dir, const std::string& Name = std::string())
{
    return ToQString(Dir / Name);
}

// Every path below Folder, relative, folders ending in '/'.
inline std::set<std::string> PathsBelow(const std::filesystem::path& Folder)
{
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder)) {
        const std::string path = std::filesystem::relative(entry.path(), Folder).string();
        paths.insert(entry.is_directory() ? path + '/' : path);
    }
    return paths;
}

inline std::string FileContent(const std::filesystem::path& File)
{
    std::ifstream in(File, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The settings of one test live in a temporary configuration folder.
class TAppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FOldConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QPathOf(ConfigHome).toLocal8Bit());
        SettingsFileName = NormalSettingsPath();
        QDir().mkpath(QFileInfo(SettingsFileName).path());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", FOldConfigHome); }

    TTempDir ConfigHome;

private:
    QByteArray FOldConfigHome;
};

// What a result window (FrmResult) shows: its title, its summary and the
// lines of its list.
struct TResultSeen {
    QString Title;
    QString Summary;
    QStringList Lines;
};

inline TResultSeen ReadResultWindow(const QDialog& Window)
{
    TResultSeen seen{Window.windowTitle(), Window.findChild<QLabel*>(QStringLiteral("LblSummary"))->text(), {}};
    const QString lines = Window.findChild<QPlainTextEdit*>(QStringLiteral("LstProblems"))->toPlainText();
    if (!lines.isEmpty())
        seen.Lines = lines.split(u'\n');
    return seen;
}

// Answers each modal window as it appears: a message box is recorded as
// "caption: text" and answered with its first button unless OnMessageBox
// says otherwise (NoButton: it answered the box itself); any other dialog
// goes to OnDialog (rejected when unset) and is recorded as "dialog: caption".
class TModalWatcher {
public:
    TModalWatcher()
    {
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }

    QStringList Seen;
    std::function<void(QDialog&)> OnDialog;
    std::function<QMessageBox::StandardButton(QMessageBox&)> OnMessageBox;

private:
    void Poll()
    {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible() || dialog == FAnswered)
            return;
        FAnswered = dialog;
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            Seen.append(box->windowTitle() + QStringLiteral(": ") + box->text());
            const QMessageBox::StandardButton answer =
                OnMessageBox ? OnMessageBox(*box) : box->standardButton(box->buttons().constFirst());
            if (answer != QMessageBox::NoButton)
                box->button(answer)->click();
            return;
        }
        Seen.append(QStringLiteral("dialog: ") + dialog->windowTitle());
        if (OnDialog)
            OnDialog(*dialog);
        else
            dialog->reject();
    }

    QTimer FTimer;
    QPointer<QDialog> FAnswered;
};

} // namespace tamarack
