// Drives the desktop program's main window offscreen for bench/run_bench.py,
// with settings of its own in a temporary folder, "Verzeichnisse
// wiederherstellen" ticked.
//
//   window_bench extract ARCHIVE DEST
//     The window started as "tamarack ARCHIVE DEST": it extracts at once and
//     closes after its message, which is answered here. Exits 0 when that
//     message was the success message, 1 otherwise.
//   window_bench list ARCHIVE
//     Opens the file list of ARCHIVE from the window, then sorts it by each
//     column, the name and size columns both ways. Prints one line per step:
//     what, then the seconds of wall time and of CPU time until the list had
//     painted itself (on a machine others share, CPU time tells more).
#include "app/Main.h"
#include "app/QtUserInterface.h"
#include "app/Settings.h"

#include <cstdio>
#include <ctime>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace {

using namespace tamarack;

const QString Success = QStringLiteral("Dateien erfolgreich entpackt!");

// Calls Answer with the first modal window that shows up, once.
void OnModal(const std::function<void(QWidget&)>& Answer)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(1);
    QObject::connect(timer, &QTimer::timeout, [timer, Answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || !modal->isVisible())
            return;
        timer->deleteLater();
        timer->stop();
        Answer(*modal);
    });
    timer->start();
}

int Extract(const QString& Archive, const QString& Destination)
{
    int result = 1;
    OnModal([&result](QWidget& modal) {
        auto* box = qobject_cast<QMessageBox*>(&modal);
        if (box != nullptr && box->text() == Success)
            result = 0;
        else
            std::fprintf(stderr, "%s\n", qPrintable(box != nullptr ? box->text() : modal.windowTitle()));
        // After a failure the window stays open: close it too.
        QTimer::singleShot(0, [] { QApplication::exit(); });
        qobject_cast<QDialog*>(&modal)->done(QDialog::Accepted);
    });
    TFrmMain window({Archive, Destination});
    window.show();
    QApplication::exec();
    return result;
}

double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Wall and CPU time of one step, up to the list's painting what it shows.
class TStepClock {
public:
    void Start()
    {
        FWall.start();
        FCpu = CpuSeconds();
    }
    void Report(const char* What, QTreeView& List)
    {
        List.viewport()->repaint();
        std::printf("%s\t%.4f\t%.4f\n", What, double(FWall.nsecsElapsed()) / 1e9, CpuSeconds() - FCpu);
    }

private:
    QElapsedTimer FWall;
    double FCpu = 0;
};

int List(const QString& Archive)
{
    TFrmMain window({Archive});
    window.show();
    TStepClock clock;
    OnModal([&clock](QWidget& modal) {
        auto* list = modal.findChild<QTreeView*>(QStringLiteral("ListView"));
        clock.Report("open", *list);
        const std::pair<int, const char*> steps[] = {{1, "sort Name"}, {1, "sort Name descending"},
                                                     {2, "sort Pfad"}, {3, "sort Datum"},
                                                     {4, "sort Größe"}, {4, "sort Größe descending"},
                                                     {0, "sort marks"}};
        for (const auto& [column, what] : steps) {
            clock.Start();
            emit list->header()->sectionClicked(column);
            clock.Report(what, *list);
        }
        std::printf("rows\t%d\n", list->model()->rowCount());
        qobject_cast<QDialog*>(&modal)->reject();
    });
    QTimer::singleShot(0, [&] {
        clock.Start();
        window.findChild<QToolButton*>(QStringLiteral("BtnFileList"))->click();
        window.close();
    });
    QApplication::exec();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The user's own settings and histories stay as they are.
    const QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    QDir().mkpath(QFileInfo(NormalSettingsPath()).path());
    TIniFile(NormalSettingsPath()).WriteBool(QStringLiteral("Options"), QStringLiteral("ChkRecreateDirs"), true);
    TQtUserInterface userInterface;
    SetUserInterface(&userInterface);
    const QStringList arguments = QApplication::arguments();
    int result = 2;
    if (arguments.size() == 4 && arguments[1] == QStringLiteral("extract"))
        result = Extract(arguments[2], arguments[3]);
    else if (arguments.size() == 3 && arguments[1] == QStringLiteral("list"))
        result = List(arguments[2]);
    else
        std::fprintf(stderr, "Usage: window_bench extract ARCHIVE DEST | window_bench list ARCHIVE\n");
    SetUserInterface(nullptr);
    return result;
}
