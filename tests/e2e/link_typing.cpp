/*
 * Adds a link with real key presses and waits for the program to show it. A true result means that
 * both lists have reached the expected number of rows, so a caller can go on to read them.
 */
#include "link_typing.h"

#include "desktop.h"
#include "tovrane_run.h"
#include "window_design.h"
#include "window_reading.h"

bool typeLink(const TovraneRun &run, const QString &name, const QString &url, int countAfter)
{
    Desktop::typeText(name);
    Desktop::pressKeys(QStringLiteral("Tab"));
    Desktop::typeText(url);
    Desktop::pressKeys(QStringLiteral("Return"));
    return Desktop::waitFor([&] {
        return WindowReading::listEntryRows(run, WindowDesign::Frequencylist).size() == countAfter
            && WindowReading::listEntryRows(run, WindowDesign::Durationlist).size() == countAfter;
    });
}

bool clickAndTypeLink(
    const TovraneRun &run, const QString &name, const QString &url, int countAfter)
{
    Desktop::click(run.onScreen(WindowDesign::Frequencytext.center()));
    // Keys sent before the box has the focus would go elsewhere, so its colour is awaited first.
    if (!WindowReading::waitForBoxColour(run, WindowDesign::Frequencytext, WindowReading::LightRed))
        return false;
    return typeLink(run, name, url, countAfter);
}
