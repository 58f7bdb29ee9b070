#pragma once
// The window that ends a run in which not every entry was extracted: how
// many were, and for each one that was not its name and the reason, in
// archive order, to scroll through and to copy.

class QWidget;

namespace tamarack {

class TRunReport;

// Shown modally; returns when the user closes it.
void ShowRunResult(QWidget* Parent, const TRunReport& Report);

} // namespace tamarack
