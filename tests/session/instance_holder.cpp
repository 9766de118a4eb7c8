// A running copy for the single-instance tests, in a process of its own:
//   instance_holder FOLDER answer|refuse|leave END_FILE
// Claims the folder and prints the outcome on a line; then, while it runs,
// prints "asked" for every later start that asks it forward, and comes
// forward (answer), says no (refuse), or says no and ends (leave). It ends
// normally once END_FILE exists.

#include "session/single_instance.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

const char *nameOf(SingleInstance::Claim claim)
{
    switch (claim) {
    case SingleInstance::Claim::First:
        return "First";
    case SingleInstance::Claim::Alone:
        return "Alone";
    case SingleInstance::Claim::Forwarded:
        return "Forwarded";
    case SingleInstance::Claim::Unanswered:
        return "Unanswered";
    }
    return "?";
}

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[2]);
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    // As patient as the program, so that a loaded machine does not make a
    // slow answer look like none.
    const SingleInstance::Claim claim = instance.claim();
    say(nameOf(claim));
    if (claim != SingleInstance::Claim::First)
        return 0;

    instance.setForwardHandler([&] {
        say("asked");
        if (mode == u"leave")
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return mode == u"answer";
    });
    const QString endFile = QString::fromLocal8Bit(argv[3]);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (QFile::exists(endFile))
            app.quit();
    });
    poll.start(20);
    return app.exec();
}
