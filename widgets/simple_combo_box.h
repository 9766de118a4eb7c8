#pragma once

#include "model/link_list.h"
#include "widgets/uniform_list_view.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;

// An edit field over a list that is always open beneath it, with no
// drop-down button. Picking an entry, by mouse or by the arrow keys, selects
// it and shows its text in the edit field.
class SimpleComboBox : public QWidget {
    Q_OBJECT

public:
    explicit SimpleComboBox(QWidget *parent = nullptr);

    // Shows one column of the links; the changes come from the links alone.
    void showColumn(LinkList *links, LinkList::Column column);

    const TextList &texts() const { return m_links->column(m_column); }
    int count() const { return static_cast<int>(texts().size()); }
    QString itemText(int position) const { return texts().at(position); }

    // -1 when no entry is selected.
    int selectedPosition() const { return m_selected; }
    // Signals picked() when the position changes; setting the position it
    // already holds only shows that entry again in the edit field.
    void setSelectedPosition(int position);

    // The edit field's text, or the whole selected entry while the field
    // still shows the start of one longer than it holds.
    QString currentText() const;

    // Puts the edit field's text into box. While the box still shows the
    // start of an entry longer than it holds, it stands for the whole entry;
    // emptied or set anew, for its own text.
    void showCurrentTextIn(QLineEdit *box);
    // What box stands for; none when the user changed the start of a longer
    // entry that it showed, which alone makes no whole text.
    std::optional<QString> textIn(const QLineEdit *box) const;

    QLineEdit *editField() const { return m_edit; }
    QListView *listView() const { return m_view; }

Q_SIGNALS:
    void picked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Selects the entry, shows it and signals picked(), even where it was
    // selected already.
    void pick(int position);
    // Selects and shows the entry without a pick.
    void select(int position);
    // The selected entry in the edit field; with none, nothing.
    void showEntry();
    void forgetBox();

    LinkList *m_links = nullptr;
    LinkList::Column m_column = LinkList::Names;
    QLineEdit *m_edit;
    UniformListView *m_view;
    int m_selected = -1;
    // What the edit field was last given to show of the selected entry, and
    // whether that is only its start.
    QString m_shownCopy;
    bool m_shownCut = false;
    // The box given that start, while it stands for the whole entry.
    QPointer<QLineEdit> m_boxShowingCut;
    QMetaObject::Connection m_boxChanges;
};
