#include "link_store/link_store.h"

#include <QCoreApplication>
#include <QStringBuilder>

#include <cstdio>

namespace {

// A million entries: "<prefix><position><suffix>".
TextList numbered(const QString &prefix, const QString &suffix)
{
    TextList texts;
    for (int position = 0; position < 1000000; ++position)
        texts.append(QString(prefix % QString::number(position) % suffix));
    return texts;
}

} // namespace

// Saves a million links, told apart from another run's by a tag, to the
// link file at the given path, keeping the file as it was as a backup when
// told "backup"; says "saving" as it starts and "saved" once the save is
// done, for a test that kills it in between.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 3 || arguments.size() > 4
        || (arguments.size() == 4 && arguments.at(3) != QLatin1String("backup"))) {
        std::fputs("usage: link_store_saver PATH TAG [backup]\n", stderr);
        return 2;
    }
    const LinkStore::Original original = arguments.size() == 4
        ? LinkStore::Original::KeepAsBackup
        : LinkStore::Original::Replace;
    const QString &tag = arguments.at(2);
    const TextList names = numbered(QStringLiteral("Link "), u' ' + tag);
    const TextList urls = numbered(QStringLiteral("https://example.com/") + tag + u'/', QString());

    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    const LinkStore::SaveOutcome outcome = LinkStore(arguments.at(1)).save(names, urls, original);
    if (!outcome.saved) {
        std::fprintf(stderr, "%s\n", qPrintable(outcome.errorString));
        return 1;
    }
    std::fputs("saved\n", stdout);
    std::fflush(stdout);
    return 0;
}
