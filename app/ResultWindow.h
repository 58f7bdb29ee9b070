#pragma once
// How a run ended, told to the user. The success message when everything
// was extracted; otherwise the result window: how many entries were done,
// and for each one that was not its name and the reason, in archive
// order, to scroll through and to copy; after Abbrechen also what was
// extracted until then. Both offer to open the destination folder.

#include <span>

#include <QString>

class QWidget;

namespace tamarack {

class TRunReport;

// Shown modally; returns when the user closes it. Folder, when not empty,
// is offered with "Ordner öffnen".
void ShowRunResult(QWidget* Parent, const TRunReport& Report, const QString& Folder = QString());
// The same for several archives, each named.
void ShowArchivesResult(QWidget* Parent, std::span<const TRunReport> Reports, const QString& Folder = QString());

// "Dateien erfolgreich entpackt!" with "Ordner öffnen" for Folder and the
// option to open it after every run from now on, which OpenAlways holds.
void ShowRunSuccess(QWidget* Parent, const QString& Folder, bool& OpenAlways);

} // namespace tamarack
