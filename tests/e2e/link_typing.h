#pragma once

#include <QString>

class TovraneRun;

// Adds a link as a person does, by keys alone: the name, Tab, the URL, Enter,
// into whichever box has the focus; the focus must be in the name box, as it
// is after every Add. Waits until both lists show `countAfter` entries.
bool typeLink(const TovraneRun &run, const QString &name, const QString &url, int countAfter);

// The same after a click into the name box, for a window whose focus is
// elsewhere.
bool clickAndTypeLink(
    const TovraneRun &run, const QString &name, const QString &url, int countAfter);
