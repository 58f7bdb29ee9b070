#pragma once
// The question whether an entry replaces a file of the same name: both
// files' sizes and dates side by side, and an answer that may hold for the
// rest of the run.

#include <cstdint>

#include <QString>

#include "platform/Types.h"

class QWidget;

namespace tamarack {

enum TOverwriteAnswer { oaYes, oaNo, oaYesToAll, oaNoToAll };

struct TOverwriteCase {
    QString ExistingPath;
    int64_t EntrySize = 0;
    TDateTime EntryDate = 0;
};

// Closing the window without a button answers No: nothing is lost.
TOverwriteAnswer AskToOverwrite(QWidget* Parent, const TOverwriteCase& Case);

} // namespace tamarack
