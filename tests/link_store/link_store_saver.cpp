#include "link_store/link_column.h"
#include "link_store/link_store.h"

#include <QCoreApplication>
#include <QStringBuilder>

#include <cstdio>

namespace {

// A million entries made as the save asks for them, so that the save starts
// at once: "<prefix><position><suffix>".
class NumberedColumn : public LinkColumn
{
public:
    NumberedColumn(QString prefix, QString suffix)
        : m_prefix(std::move(prefix))
        , m_suffix(std::move(suffix))
    {
    }

    qsizetype count() const override { return 1000000; }
    QString entryAt(qsizetype position) const override
    {
        return m_prefix % QString::number(position) % m_suffix;
    }
    void appendEntries(QStringList) override {}

private:
    QString m_prefix;
    QString m_suffix;
};

} // namespace

// Saves a million links, told apart from another run's by a tag, to the
// link file at the given path; says "saving" as it starts and "saved" once
// the save is done, for a test that kills it in between.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: link_store_saver PATH TAG\n", stderr);
        return 2;
    }
    const QString &tag = arguments.at(2);
    const NumberedColumn names(QStringLiteral("Link "), u' ' + tag);
    const NumberedColumn urls(QStringLiteral("https://example.com/") + tag + u'/', QString());

    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    const LinkStore::SaveOutcome outcome = LinkStore(arguments.at(1)).save(names, urls);
    if (!outcome.saved) {
        std::fprintf(stderr, "%s\n", qPrintable(outcome.errorString));
        return 1;
    }
    std::fputs("saved\n", stdout);
    std::fflush(stdout);
    return 0;
}
