#include "widgets/simple_combo_box.h"

#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

SimpleComboBox::SimpleComboBox(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_view(new UniformListView(this))
{
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->viewport()->installEventFilter(this);
    m_edit->installEventFilter(this);

    // The edit field is the list's one tab stop.
    setFocusProxy(m_edit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_edit);
    layout->addWidget(m_view, 1);
}

void SimpleComboBox::showColumn(LinkList *links, LinkList::Column column)
{
    m_links = links;
    m_column = column;
    m_view->setModel(links);
    m_view->setModelColumn(column);
    connect(links, &QAbstractItemModel::rowsRemoved, this,
        [this](const QModelIndex &, int first, int last) {
            if (m_selected >= first && m_selected <= last) {
                select(-1);
            } else if (m_selected > last) {
                // The selection moves up with its row, and into view.
                m_selected -= last - first + 1;
                m_view->scrollTo(m_links->index(m_selected, m_column));
            }
        });
    connect(links, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
            if (m_selected >= topLeft.row() && m_selected <= bottomRight.row()
                && m_column >= topLeft.column() && m_column <= bottomRight.column())
                showEntry();
        });
    connect(links, &QAbstractItemModel::modelReset, this, [this] { select(-1); });
}

void SimpleComboBox::setSelectedPosition(int position)
{
    position = position < 0 || position >= count() ? -1 : position;
    if (position != m_selected)
        pick(position);
    // Text typed into the edit field since the pick gives way to the entry
    // again, without a second pick.
    else if (position >= 0 && m_edit->text() != m_shownCopy)
        showEntry();
}

void SimpleComboBox::pick(int position)
{
    select(position);
    Q_EMIT picked();
}

// No index, for -1: the selection is cleared, and nothing scrolls.
void SimpleComboBox::select(int position)
{
    m_selected = position;
    const QModelIndex index = m_links->index(position, m_column);
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(index);
    showEntry();
}

QString SimpleComboBox::currentText() const
{
    const QString shown = m_edit->text();
    return m_shownCut && shown == m_shownCopy ? itemText(m_selected) : shown;
}

void SimpleComboBox::showCurrentTextIn(QLineEdit *box)
{
    forgetBox();
    box->setText(m_edit->text());
    if (!m_shownCut || box->text() != m_shownCopy)
        return;
    // The user's edits leave the box marked as modified; the program's
    // setText and the user's emptying of it end its standing for the entry.
    m_boxShowingCut = box;
    m_boxChanges = connect(box, &QLineEdit::textChanged, this, [this, box](const QString &text) {
        if (text.isEmpty() || !box->isModified())
            forgetBox();
    });
}

std::optional<QString> SimpleComboBox::textIn(const QLineEdit *box) const
{
    if (box != m_boxShowingCut)
        return box->text();
    if (box->text() == m_shownCopy)
        return itemText(m_selected);
    return std::nullopt;
}

void SimpleComboBox::forgetBox()
{
    disconnect(m_boxChanges);
    m_boxShowingCut = nullptr;
}

// From its start: a long address shows where it begins, not its tail. The
// edit field keeps no more of a text than its maximum length, so no more is
// decoded for it.
void SimpleComboBox::showEntry()
{
    forgetBox();
    m_shownCopy = m_selected < 0 ? QString() : texts().prefixAt(m_selected, m_edit->maxLength());
    const qsizetype whole = m_selected < 0 ? 0 : texts().utf8At(m_selected).size();
    m_shownCut = whole > m_shownCopy.size() && m_shownCopy.toUtf8().size() < whole;
    m_edit->setText(m_shownCopy);
    m_edit->setCursorPosition(0);
}

bool SimpleComboBox::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (watched == m_view->viewport() && (press || event->type() == QEvent::MouseButtonDblClick)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        setFocus(Qt::MouseFocusReason);
        const QModelIndex index = m_view->indexAt(mouse->position().toPoint());
        if (index.isValid() && press)
            pick(index.row());
        return true;
    }
    if (watched == m_edit && event->type() == QEvent::KeyPress && count() > 0) {
        // The list's own keys, which the edit field would otherwise take.
        const int page = qMax(1, m_view->verticalScrollBar()->pageStep() - 1);
        const QHash<int, int> steps { { Qt::Key_Up, -1 }, { Qt::Key_Down, 1 },
            { Qt::Key_PageUp, -page }, { Qt::Key_PageDown, page } };
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (!steps.contains(key))
            return false;
        const int target = qBound(0, m_selected + steps.value(key), count() - 1);
        if (target != m_selected)
            pick(target);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
