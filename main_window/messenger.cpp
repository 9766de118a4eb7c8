#include "main_window/messenger.h"

#include <QMessageBox>
#include <QPushButton>

const QString Messenger::Title = QStringLiteral("Tovrane by, Orsovin");

void Messenger::inform(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, Title, text, QMessageBox::Ok, parent);
    box.exec();
}

Messenger::SaveFailedChoice Messenger::askAfterFailedSave(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, Title, text,
        QMessageBox::Retry | QMessageBox::Cancel | QMessageBox::Discard, parent);
    box.setDefaultButton(QMessageBox::Retry);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Retry:
        return SaveFailedChoice::Retry;
    case QMessageBox::Discard:
        return SaveFailedChoice::Discard;
    default:
        return SaveFailedChoice::Cancel;
    }
}
