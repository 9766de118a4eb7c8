/*
 * Shows modal boxes under one shared title, each blocking in exec() until answered, and turns the
 * save question's button into a SaveFailedChoice.
 */
#include "main_window/messenger.h"

#include <QMessageBox>

namespace {

const QString Title = QStringLiteral("Tovrane by, Orsovin");

} // namespace

void Messenger::inform(QWidget *parent, const QString &text)
{
    QMessageBox(QMessageBox::NoIcon, Title, text, QMessageBox::Ok, parent).exec();
}

Messenger::SaveFailedChoice Messenger::askAfterFailedSave(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, Title, text,
        QMessageBox::Retry | QMessageBox::Cancel | QMessageBox::Discard, parent);
    box.setDefaultButton(QMessageBox::Retry);
    // Escape counts as Cancel, on which saveBeforeClosing returns false and the window stays open
    // with nothing discarded.
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    return answer == QMessageBox::Retry  ? SaveFailedChoice::Retry
        : answer == QMessageBox::Discard ? SaveFailedChoice::Discard
                                         : SaveFailedChoice::Cancel;
}
