#include "link_store/link_file_preload.h"
#include "link_store/link_store.h"
#include "main_window/form1.h"
#include "main_window/messenger.h"
#include "session/program_folder.h"
#include "session/single_instance.h"
#include "session/termination_signals.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSessionManager>

int main(int argc, char *argv[])
{
    // The list lives beside the program, and nowhere else.
    const ProgramFolder programFolder = ProgramFolder::find();
    if (programFolder.path.isEmpty()) {
        QApplication app(argc, argv);
        Messenger().inform(nullptr, programFolder.problem);
        return 1;
    }
    const QString linkFile = QDir(programFolder.path).filePath(LinkStore::FileName);
    // A second window on the same list would lose one of the two at closing.
    // Guarded where the list really lives, beside a symbolic link's target,
    // so that a start from either folder finds the other.
    const QString folder = QFileInfo(LinkStore(linkFile).replacedPath()).absolutePath();
    // Made on this thread before the read-ahead's, so that Qt takes this one
    // for its main thread.
    SingleInstance instance(folder);
    // Read while Qt starts and the window is made, once no other copy of the
    // program can save the file in between; else by the window as it loads.
    LinkFilePreload preload(instance.takeLock() ? linkFile : QString());

    QApplication app(argc, argv);
    const SingleInstance::Claim claim = instance.claim();
    if (claim == SingleInstance::Claim::Forwarded)
        return 0;
    if (claim == SingleInstance::Claim::Unanswered) {
        Messenger().inform(nullptr,
            QCoreApplication::translate("main",
                "Tovrane is already open on %1, but it does not "
                "answer. Close it and start Tovrane again.")
                .arg(QDir::toNativeSeparators(folder)));
        return 1;
    }

    Form1::Services services;
    services.linkFilePath = linkFile;
    services.readAhead = [&preload] { return preload.take(); };
    // Without the lock another window may run on the same list, and two
    // journals in one file would replay each other's positions.
    services.journal = claim == SingleInstance::Claim::First;
    if (!services.journal)
        services.unheldLock = instance.lockFilePath();

    // Before the window loads, so that a signal during loading still closes
    // it; while a later start waits for the first, a signal ends it at once.
    TerminationSignals sessionEnd;
    Form1 window(services);
    instance.setForwardHandler([&window] { return window.bringToFront(); });
    // The end of the session closes the window as its close box does.
    QObject::connect(&sessionEnd, &TerminationSignals::received, &window,
        [&window] { window.closeForSessionEnd(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
        [&window, &instance](QSessionManager &manager) {
            // Room for a failed save's question; the window kept open keeps
            // the session from ending.
            manager.allowsInteraction();
            // Windows ends the process once the session ends, without
            // returning from exec().
            if (window.closeForSessionEnd())
                instance.release();
            else
                manager.cancel();
        });
    window.show();
    return app.exec();
}
