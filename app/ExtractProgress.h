#pragma once
// The small window of "Hier entpacken" and "Entpacken nach …": archive
// after archive, each put in place by ExtractInPlace, with the archive's
// name, the entry under way, a bar and Abbrechen. Afterwards it shows
// what failed, if anything did.

#include <memory>

#include <QElapsedTimer>
#include <QStringList>

#include "app/BaseForm.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tamarack {

class TOttar;

class TFrmProgress : public TBaseForm {
    Q_OBJECT
public:
    // Folder: where every archive goes; empty puts each beside itself.
    TFrmProgress(const QStringList& Archives, const QString& Folder, QWidget* AOwner = nullptr);
    ~TFrmProgress() override;

    // Shows the window and extracts every archive until done or cancelled;
    // then shows the errors that ended an archive, if any did.
    void Run();

protected:
    void closeEvent(QCloseEvent* Event) override;
    // Escape cancels the run instead of hiding the window.
    void reject() override;

private:
    void BtnCancelClick();
    void ZIPStartUnZip(int32_t FileIndex);
    // One archive; an error that ends it is noted for the end.
    void ExtractArchive(const QString& Archive);

    QLabel* LblArchive = nullptr;
    QLabel* LblEntry = nullptr;
    QProgressBar* Progress = nullptr;
    QPushButton* BtnCancel = nullptr;
    std::unique_ptr<TOttar> ZIP;

    QStringList FArchives;
    QString FFolder;
    bool FRunning = false;
    bool FCancelRequested = false;
    QElapsedTimer FEntryClock;
    QStringList FErrors;
};

} // namespace tamarack
