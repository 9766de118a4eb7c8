#pragma once

#include "text/text_list.h"

#include <QWidget>

class EntryListModel;
class QLineEdit;
class QListView;
class UniformListView;

// An edit field over a list that is always open beneath it, with no
// drop-down button. Picking an entry, by mouse or by the arrow keys, selects
// it and shows its text in the edit field.
class SimpleComboBox : public QWidget
{
    Q_OBJECT

public:
    explicit SimpleComboBox(QWidget *parent = nullptr);

    int count() const;
    QString itemText(int position) const;
    const TextList &texts() const;

    void addItem(const QString &text);
    void addItems(TextList texts);
    void setItemText(int position, const QString &text);
    void removeItem(int position);

    // -1 when no entry is selected.
    int selectedPosition() const { return m_selected; }
    // Signals picked() when the position changes; setting the position it
    // already holds only shows that entry again in the edit field.
    void setSelectedPosition(int position);

    QString currentText() const;
    // As far as the edit field holds it: no more of a long entry is decoded.
    QString shownText() const;
    // A line edit holds at most maxLength characters of a longer entry: one
    // still showing the start of the selected entry stands for the whole of
    // it. Any other text stands for itself.
    QString selectedTextShownAs(const QString &shown, int maxLength) const;
    void setCurrentText(const QString &text);

    QLineEdit *editField() const { return m_edit; }
    QListView *listView() const;

Q_SIGNALS:
    void picked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pickByUser(int position);
    void applySelection(int position);
    void showEntry(int position);

    EntryListModel *m_model;
    QLineEdit *m_edit;
    UniformListView *m_view;
    int m_selected = -1;
    // What the edit field was last given to show of the selected entry.
    QString m_shownCopy;
};
