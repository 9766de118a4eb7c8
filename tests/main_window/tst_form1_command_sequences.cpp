/*
 * Drives a real Form1 with random but repeatable steps and compares it with a model after each
 * one. A seed gives the first list, which goes to Model directly and to Window as a link file.
 * Then randomStep draws a step from the model's state, both sides apply it, and differences()
 * compares their two State values. The first difference ends the sequence, since later steps would
 * start from states that no longer agree. For seeds divisible by three that got through, the
 * window is destroyed unclosed and the lists shown by a new one are compared.
 */
#include "link_file_fixture.h"
#include "recording_messenger.h"
#include "window_fixture.h"

#include <QListView>
#include <QRandomGenerator>
#include <QTest>

#include <optional>

// Random sequences of what a user does in the window, run against a small
// model of the two lists and the two boxes kept here, step by step. A
// failure names the seed and the steps up to the first that went wrong;
// TOVRANE_COMMAND_SEED runs one seed more.

namespace {

// These texts are compared with the window's messages word for word, so a change of wording there
// needs the same change here.
const QString EnterAName = "Enter a name for URL.";
const QString EnterAUrl = "Enter a URL to add.";
const QString NothingToEdit = "No links are selected in the list to edit.";
const QString NothingToRemove = "No links are selected in the list to remove.";
const QString NothingToOpen = "No links are selected in the list to open.";
const QString NotAnAddress = "The URL in the list is not a web or mail address, so it cannot be opened.";
const QString TooLongToChange = "The box shows only the start of a text too long for it, so a "
                                "change to it cannot be kept. Empty the box to type a new text.";

// Object names of the controls: Window finds the widgets by them, and the focus is compared under
// the same names.
const QString NameBox = "Frequencytext";
const QString UrlBox = "Durationtext";
const QString NameList = "Frequencylist";
const QString UrlList = "Durationlist";

// A line edit's length by default: a longer text shows only its start.
constexpr qsizetype BoxHolds = 32767;
// More steps reach deeper states but make all 150 fixed seeds slower.
constexpr int StepsPerSequence = 40;
constexpr quint32 FixedSeeds = 150;
// Every third sequence ends in a crash.
constexpr quint32 CrashEvery = 3;

// A new action needs a case in describe(), in both apply() functions and a share of the rolls in
// randomStep.
enum class Action {
    Type,
    ChangeFirst,
    Click,
    Enter,
    KeypadEnter,
    PickByMouse,
    ClickBelowEntries,
    PickByKey,
    Reopen
};

// One user action. The text serves Type and ChangeFirst, replace serves Type, position PickByMouse
// and key PickByKey; elsewhere they keep their defaults.
struct Step
{
    // Not explicit, so that randomStep can return plain brace lists.
    Step(Action action, QString control = {}, QString text = {}, bool replace = false,
         int position = -1, Qt::Key key = Qt::Key_unknown)
        : action(action)
        , control(std::move(control))
        , text(std::move(text))
        , replace(replace)
        , position(position)
        , key(key)
    {
    }

    Action action;
    QString control;
    QString text;
    bool replace;
    int position;
    Qt::Key key;
};

// Shortens a text for failure messages; comparisons use the whole text. A URL of 40,020 units is
// printed as its first 40 and the count.
QString shown(const QString &text)
{
    constexpr qsizetype Longest = 40;
    if (text.size() <= Longest)
        return '"' + text + '"';
    return QString("\"%1…\" (%2 units)").arg(text.left(Longest)).arg(text.size());
}

QString describe(const Step &step)
{
    switch (step.action) {
    case Action::Type:
        // Both patterns use %1 for the control and %2 for the text, so one order of arguments
        // serves the two.
        return QString(step.replace ? "replace %1 with %2" : "type %2 at the end of %1")
            .arg(step.control, shown(step.text));
    case Action::ChangeFirst:
        return QString("change the first character of %1 to %2").arg(step.control, shown(step.text));
    case Action::Click: return "click " + step.control;
    case Action::Enter: return "Enter in " + step.control;
    case Action::KeypadEnter: return "keypad Enter in " + step.control;
    case Action::PickByMouse:
        return QString("click entry %1 of %2").arg(step.position).arg(step.control);
    case Action::ClickBelowEntries: return "click below the entries of " + step.control;
    case Action::PickByKey:
        return QString("%1 in %2").arg(step.key == Qt::Key_Down ? "Down" : "Up", step.control);
    case Action::Reopen: return "close the window and open the file again";
    }
    return QString();
}

QString describe(const QList<Step> &steps)
{
    QStringList lines;
    for (qsizetype i = 0; i < steps.size(); ++i)
        lines.append(QString("  %1. %2").arg(i + 1).arg(describe(steps[i])));
    return lines.join('\n');
}

// The desktop of this test takes any text without a space for an address.
bool OpenerTakes(const QString &text)
{
    // Model and PickyOpener both ask this function, so they cannot disagree on what is an address.
    return !text.contains(u' ');
}

// Stands in for the desktop: it keeps the texts it takes instead of opening them.
class PickyOpener : public UrlOpener
{
public:
    Outcome open(const QString &text) override
    {
        if (!OpenerTakes(text))
            return { Outcome::NotAnAddress };
        // The list grows over the whole sequence, also across a reopened window, as the model's
        // does.
        opened.append(text);
        return { Outcome::Opened };
    }

    QStringList opened;
};

// What the user can see and what the commands read: the lists, their
// selections and edit fields, the boxes, the focus, the messages shown and
// the texts handed to the desktop.
struct State
{
    // The defaults are those of a window just opened: nothing selected, boxes and edit fields
    // empty, the focus on Help. The model starts from them and sets just the two lists.
    QStringList names;
    QStringList urls;
    int nameSelected = -1;
    int urlSelected = -1;
    QString nameBox;
    QString urlBox;
    QString nameField;
    QString urlField;
    QString focus = "Help";
    QStringList messages; // each as "text" at the focused control
    QStringList opened;
};

// Both sides build their entries here, so one comparison of strings covers the text and the focus
// at that moment.
QString message(const QString &text, const QString &focus)
{
    return '"' + text + "\" with the focus in " + focus;
}

QString listed(const QStringList &texts)
{
    QStringList parts;
    for (const QString &t : texts)
        parts.append(shown(t));
    return '[' + parts.join(", ") + ']';
}

// Returns one line for each part that differs; an empty list means the two agree.
QStringList differences(const State &expected, const State &actual)
{
    QStringList found;
    // Takes values of any type that can be compared; show turns them into text, and is called only
    // on a difference.
    const auto compare = [&](const char *what, const auto &want, const auto &got, auto show) {
        if (want != got)
            found.append(QString("%1: expected %2, got %3").arg(what, show(want), show(got)));
    };
    const auto text = [](const QString &t) { return shown(t); };
    const auto list = [](const QStringList &texts) { return listed(texts); };
    const auto number = [](int n) { return QString::number(n); };
    compare("names", expected.names, actual.names, list);
    compare("URLs", expected.urls, actual.urls, list);
    compare("name list's selection", expected.nameSelected, actual.nameSelected, number);
    compare("URL list's selection", expected.urlSelected, actual.urlSelected, number);
    compare("name box", expected.nameBox, actual.nameBox, text);
    compare("URL box", expected.urlBox, actual.urlBox, text);
    compare("name list's edit field", expected.nameField, actual.nameField, text);
    compare("URL list's edit field", expected.urlField, actual.urlField, text);
    compare("focus", expected.focus, actual.focus, [](const QString &t) { return t; });
    if (expected.messages != actual.messages) {
        // Messages pile up over a sequence, so the common start is left out. With five expected
        // and a sixth shown too many, this prints "after the first 5: expected [], got [the
        // sixth]".
        qsizetype same = 0;
        while (same < expected.messages.size() && same < actual.messages.size()
               && expected.messages[same] == actual.messages[same])
            ++same;
        found.append(QString("messages after the first %1: expected [%2], got [%3]")
                         .arg(same)
                         .arg(expected.messages.mid(same).join(", "),
                              actual.messages.mid(same).join(", ")));
    }
    compare("opened", expected.opened, actual.opened, list);
    return found;
}

// What each command must do, as the user sees it.
class Model
{
public:
    explicit Model(const QStringList &names, const QStringList &urls)
    {
        state.names = names;
        state.urls = urls;
    }

    void apply(const Step &step)
    {
        switch (step.action) {
        case Action::Type:
            state.focus = step.control;
            // Two edits, as the keys make them: emptying a box first cuts its tie to a longer
            // text, so that what is typed next stands for itself.
            if (step.replace)
                userEdit(step.control, QString());
            if (!step.text.isEmpty())
                userEdit(step.control, text(step.control) + step.text);
            break;
        case Action::ChangeFirst: {
            state.focus = step.control;
            const QString &before = text(step.control);
            // Delete takes a whole character: for 😀 that is two UTF-16 units, so "😀a" becomes "a"
            // and not half a pair before it.
            const qsizetype first = before.size() > 1 && before[0].isHighSurrogate() ? 2 : 1;
            // Removing and inserting are separate edits, as in the window.
            if (!before.isEmpty())
                userEdit(step.control, before.mid(first));
            userEdit(step.control, step.text + text(step.control));
            break;
        }
        case Action::Click:
            // The button has the focus while its command runs, so a message shown before the focus
            // moves names the button.
            state.focus = step.control;
            if (step.control == "Frequencyadd")
                add();
            else if (step.control == "Frequencyedit")
                edit();
            else if (step.control == "Frequencydelete")
                remove();
            else if (step.control == "Openlink")
                open();
            break;
        case Action::Enter:
        case Action::KeypadEnter:
            state.focus = step.control;
            enter(step.control);
            break;
        case Action::PickByMouse:
            state.focus = step.control;
            pick(step.position);
            break;
        case Action::ClickBelowEntries:
            // Nothing but the focus changes: selection, boxes and edit fields stay.
            state.focus = step.control;
            break;
        case Action::PickByKey: {
            state.focus = step.control;
            const int count = int(state.names.size());
            // Without entries there is nothing to pick, and the bounds below would be 0 and -1.
            if (count == 0)
                break;
            const int from = step.control == NameList ? state.nameSelected : state.urlSelected;
            // With nothing selected, from is -1: Down gives 0, and Up gives -2, which is bounded
            // to 0, so both pick the first entry.
            const int target = qBound(0, from + (step.key == Qt::Key_Down ? 1 : -1), count - 1);
            // At either end the key changes nothing. A pick of the same entry would overwrite what
            // the user had typed in the boxes.
            if (target != from)
                pick(target);
            break;
        }
        case Action::Reopen:
            // The lists come back from the file, so they stay, and so do the messages and opened
            // texts, which are counted over the whole sequence.
            state.nameSelected = state.urlSelected = -1;
            for (const QString &control : {NameBox, UrlBox, NameList, UrlList})
                programSet(control, QString());
            state.focus = "Help";
            break;
        }
    }

    // Gives a reference into the state, so callers can write through it. Any name but the two
    // boxes and the name list means the URL list's edit field.
    QString &text(const QString &control)
    {
        if (control == NameBox)
            return state.nameBox;
        if (control == UrlBox)
            return state.urlBox;
        return control == NameList ? state.nameField : state.urlField;
    }

    State state;

private:
    // A box or edit field that shows the start of a longer text, as the
    // program gave it.
    struct Start
    {
        // What the control showed when the program filled it; if it shows something else now, the
        // user has changed it.
        QString shown;
        QString whole;
    };

    static QString startOf(const QString &whole)
    {
        // A cut at 32,767 units can fall inside a pair. The half left at the end is dropped, which
        // leaves 32,766.
        QString start = whole.left(BoxHolds);
        if (!start.isEmpty() && start.back().isHighSurrogate())
            start.chop(1);
        return start;
    }

    void show(const QString &field, const QString &entry)
    {
        text(field) = startOf(entry);
        // Drops the note of an earlier entry first, so that a short text does not inherit a long
        // one's whole.
        m_starts.remove(field);
        if (text(field).size() < entry.size())
            m_starts.insert(field, {text(field), entry});
    }

    // A pick copies a list's edit field into its box.
    void copy(const QString &field, const QString &box)
    {
        text(box) = text(field);
        // The box gets the field's note too, so that Add and Edit can keep the whole of a long
        // entry though the box shows its start.
        m_starts.remove(box);
        if (m_starts.contains(field) && m_starts[field].shown == text(field))
            m_starts.insert(box, m_starts[field]);
    }

    // For text the program sets in full, which stands for nothing longer.
    void programSet(const QString &control, const QString &to)
    {
        text(control) = to;
        m_starts.remove(control);
    }

    // Emptied by the user, a box stands for itself again.
    void userEdit(const QString &control, const QString &to)
    {
        text(control) = to;
        // Other edits leave the note in place, so a start that is changed and then typed back
        // stands for the whole text again. The lists' edit fields keep theirs even when emptied.
        if (to.isEmpty() && (control == NameBox || control == UrlBox))
            m_starts.remove(control);
    }

    // The whole text a box stands for; none when it shows a changed start.
    std::optional<QString> standsFor(const QString &box)
    {
        // Three results: the box's own text if it was never cut, the whole text while its start is
        // unchanged, and none otherwise, since the unseen rest cannot be joined to a changed
        // start.
        if (!m_starts.contains(box))
            return text(box);
        if (m_starts[box].shown == text(box))
            return m_starts[box].whole;
        return std::nullopt;
    }

    // Unlike a box, an edit field whose start was changed gives just what it shows, without a
    // refusal.
    QString currentText(const QString &field)
    {
        if (m_starts.contains(field) && m_starts[field].shown == text(field))
            return m_starts[field].whole;
        return text(field);
    }

    // Notes the focus as it is now, so in the functions below it matters whether say() comes
    // before or after the focus moves.
    void say(const QString &text) { state.messages.append(message(text, state.focus)); }

    void addPair()
    {
        const std::optional<QString> name = standsFor(NameBox);
        const std::optional<QString> url = standsFor(UrlBox);
        // Both boxes are checked before either list grows, so names and URLs stay in pairs. If
        // both are at fault, the focus goes to the name box.
        if (!name || !url) {
            say(TooLongToChange);
            state.focus = name ? UrlBox : NameBox;
            return;
        }
        state.names.append(*name);
        state.urls.append(*url);
        programSet(NameBox, QString());
        programSet(UrlBox, QString());
        // Ready for the next link. The selection and the lists' edit fields stay as they were.
        state.focus = NameBox;
    }

    void add()
    {
        // The name is asked for first, also when both boxes are empty.
        if (state.nameBox.isEmpty()) {
            say(EnterAName);
            state.focus = NameBox;
        } else if (state.urlBox.isEmpty()) {
            say(EnterAUrl);
            state.focus = UrlBox;
        } else {
            addPair();
        }
    }

    void enter(const QString &box)
    {
        const bool urlFirst = box == UrlBox;
        const bool nameMissing = state.nameBox.isEmpty();
        const bool urlMissing = state.urlBox.isEmpty();
        // Enter in an empty URL box asks for the URL even when the name is missing too. With the
        // URL filled in, or from the name box, a missing name comes first.
        if (urlFirst && urlMissing) {
            say(EnterAUrl);
            state.focus = UrlBox;
        } else if (nameMissing) {
            say(EnterAName);
            state.focus = NameBox;
        } else if (urlMissing) {
            say(EnterAUrl);
            state.focus = UrlBox;
        } else {
            addPair();
        }
    }

    // Edit and Delete: the focus goes to the box at fault before the message.
    bool selectedPairIsFilled(const QString &refusal)
    {
        if (state.nameBox.isEmpty() || state.urlBox.isEmpty()) {
            state.focus = state.nameBox.isEmpty() ? NameBox : UrlBox;
            say(refusal);
            return false;
        }
        // Both lists must have the same entry selected. The first test alone shuts out -1 in both,
        // which are equal too.
        if (state.nameSelected < 0 || state.nameSelected != state.urlSelected) {
            state.focus = NameBox;
            say(refusal);
            return false;
        }
        return true;
    }

    void edit()
    {
        if (!selectedPairIsFilled(NothingToEdit))
            return;
        // Asked for after the selection, so with nothing selected the refusal is NothingToEdit
        // even for a changed long text.
        const std::optional<QString> name = standsFor(NameBox);
        const std::optional<QString> url = standsFor(UrlBox);
        if (!name || !url) {
            state.focus = name ? UrlBox : NameBox;
            say(TooLongToChange);
            return;
        }
        // The entry stays selected after an edit, and the edit fields show its new texts while the
        // boxes are emptied.
        const int at = state.nameSelected;
        state.names[at] = *name;
        state.urls[at] = *url;
        show(NameList, *name);
        show(UrlList, *url);
        programSet(NameBox, QString());
        programSet(UrlBox, QString());
        state.focus = NameBox;
    }

    void remove()
    {
        if (!selectedPairIsFilled(NothingToRemove))
            return;
        // The boxes need only be filled, not match the entry: a changed start does not stop a
        // delete, since nothing of it is kept.
        state.names.removeAt(state.nameSelected);
        state.urls.removeAt(state.nameSelected);
        // After both removals, which need the position.
        state.nameSelected = state.urlSelected = -1;
        for (const QString &control : {NameBox, UrlBox, NameList, UrlList})
            programSet(control, QString());
        state.focus = NameBox;
    }

    // The position must be that of an entry. Both lists follow a pick in either one.
    void pick(int position)
    {
        state.nameSelected = state.urlSelected = position;
        show(NameList, state.names[position]);
        show(UrlList, state.urls[position]);
        // Copies from the edit fields, so show() must have filled them first.
        copy(NameList, NameBox);
        copy(UrlList, UrlBox);
    }

    void open()
    {
        // Reads the URL list's edit field, neither the selection nor the URL box, so a text typed
        // there is opened with nothing selected.
        const QString url = currentText(UrlList);
        if (url.isEmpty()) {
            say(NothingToOpen);
            state.focus = NameList;
            return;
        }
        if (!OpenerTakes(url)) {
            say(NotAnAddress);
            state.focus = NameList;
            return;
        }
        // The focus stays on the button.
        state.opened.append(url);
    }

    // By control name. A note may outlive the text it was made for, so readers compare its shown
    // text with the control's before they use it.
    QHash<QString, Start> m_starts;
};

// The real window on a link file of its own, driven as a user would.
class Window
{
public:
    explicit Window(const QByteArray &linkFile)
    {
        // Written before the window opens, which reads its list from this file.
        file.write(linkFile);
        open();
    }

    void apply(const Step &step)
    {
        switch (step.action) {
        case Action::Type:
            typeInto(field(step.control), step.text, step.replace);
            break;
        case Action::ChangeFirst: {
            QLineEdit *target = field(step.control);
            QTest::mouseClick(target, Qt::LeftButton);
            QTest::keyClick(target, Qt::Key_Home);
            QTest::keyClick(target, Qt::Key_Delete);
            // One event with the whole text reaches the line edit even for characters no key has,
            // such as 😀.
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, step.text, Qt::NoModifier);
            break;
        }
        case Action::Click:
            QTest::mouseClick(window->findChild<QPushButton *>(step.control), Qt::LeftButton);
            break;
        case Action::Enter:
        case Action::KeypadEnter: {
            QLineEdit *box = field(step.control);
            // The click puts the focus in the box, where the model has it before Enter is handled.
            QTest::mouseClick(box, Qt::LeftButton);
            if (step.action == Action::KeypadEnter)
                QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
            else
                QTest::keyClick(box, Qt::Key_Return);
            break;
        }
        case Action::PickByMouse: {
            QListView *view = list(step.control)->listView();
            const QModelIndex index = view->model()->index(step.position, view->modelColumn());
            // An entry scrolled out of view has its rectangle outside the viewport, and a click
            // there would miss it.
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            break;
        }
        case Action::ClickBelowEntries: {
            QWidget *viewport = list(step.control)->listView()->viewport();
            // Two pixels above the lower edge. This is free of entries only in a short list, which
            // randomStep sees to.
            QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 2));
            break;
        }
        case Action::PickByKey: {
            // The key goes to the list's edit field, so the model has the focus on the list
            // itself.
            QLineEdit *edit = list(step.control)->editField();
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(edit, step.key);
            break;
        }
        case Action::Reopen:
            reopen();
            break;
        }
    }

    State state() const
    {
        State now;
        SimpleComboBox *names = list(NameList);
        SimpleComboBox *urls = list(UrlList);
        now.names = names->texts().toStringList();
        now.urls = urls->texts().toStringList();
        now.nameSelected = names->selectedPosition();
        now.urlSelected = urls->selectedPosition();
        now.nameBox = field(NameBox)->text();
        now.urlBox = field(UrlBox)->text();
        now.nameField = names->editField()->text();
        now.urlField = urls->editField()->text();
        now.focus = WindowFixture::focusName();
        // The messenger noted the focus when each message came, so the order of message and focus
        // is checked too.
        for (const RecordingMessenger::Shown &shownMessage : messenger.shown)
            now.messages.append(message(shownMessage.text, shownMessage.focusAtMessage));
        now.opened = opener.opened;
        return now;
    }

    // Keys and focus need an active window, so the test asks this before the first comparison.
    bool isActive() const { return m_active; }

    // The window goes as a crash takes it, without its close, and a new one
    // opens on the file and the journal it left: the list it shows.
    State afterCrash()
    {
        // Destroyed without close(), so nothing saved on closing can help. It must be gone before
        // the new window opens the same file.
        window.reset();
        open();
        // Only the two lists are filled in; the other members hold defaults and are not to be
        // compared.
        State now;
        now.names = list(NameList)->texts().toStringList();
        now.urls = list(UrlList)->texts().toStringList();
        return now;
    }

private:
    void open()
    {
        Form1::Services services;
        services.linkFilePath = file.path();
        // The window gets pointers to members of this class, which the next window uses again, so
        // their records run on.
        services.messenger = &messenger;
        services.urlOpener = &opener;
        window = std::make_unique<Form1>(services);
        window->show();
        window->activateWindow();
        m_active = QTest::qWaitForWindowActive(window.get());
    }

    void reopen()
    {
        // Closes first, as a user would, then destroys the window before another opens on the
        // file.
        window->close();
        window.reset();
        open();
    }

    SimpleComboBox *list(const QString &name) const
    {
        return window->findChild<SimpleComboBox *>(name);
    }

    QLineEdit *field(const QString &control) const
    {
        if (control == NameList || control == UrlList)
            return list(control)->editField();
        return window->findChild<QLineEdit *>(control);
    }

    static void typeInto(QLineEdit *target, const QString &text, bool replace)
    {
        QTest::mouseClick(target, Qt::LeftButton);
        if (replace) {
            // Select all and Backspace empty the control before anything is typed, the two edits
            // the model makes.
            QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(target, Qt::Key_Backspace);
        } else {
            // The click may leave the cursor anywhere in the text, and the model appends.
            QTest::keyClick(target, Qt::Key_End);
        }
        if (!text.isEmpty())
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text, Qt::NoModifier);
    }

    // The window comes after the file, the messenger and the opener, so it is destroyed before
    // them and its pointers hold to the end.
    LinkFileFixture file;
    RecordingMessenger messenger;
    PickyOpener opener;
    std::unique_ptr<Form1> window;
    bool m_active = false;
};

// Texts a user might give a link: empty, spaces, the file's quotes and
// commas, text beyond Latin-1 and beyond the Basic Multilingual Plane, and
// from the file, now and then one longer than a box holds.
class Texts
{
public:
    // Shares the generator with randomStep. One draw more or less, here or there, changes all that
    // follows it, so a seed noted earlier then gives another sequence.
    explicit Texts(QRandomGenerator &random) : m_random(random) {}

    QString any()
    {
        static const QStringList common{
            "", " ", "   ", "a", "Example", "Say \"hi\", world", "\"", "\"\",\"", ",", "a,b",
            "café", "Ωμέγα", "日本語", "😀", "x😀y", "https://example.com/?a=1,2",
            "www.example.com", "mailto:someone@example.com"};
        // Two times in three a ready text, otherwise one to six random pieces joined.
        if (m_random.bounded(3) != 0)
            return common[m_random.bounded(int(common.size()))];
        static const QStringList pieces{"a", "B", " ", "\"", ",", "é", "Ω", "😀", "/", "1"};
        QString made;
        for (int i = m_random.bounded(1, 7); i > 0; --i)
            made += pieces[m_random.bounded(int(pieces.size()))];
        return made;
    }

    // Longer than a box holds: plain, or with a character of two UTF-16
    // units across the box's last unit.
    QString longer()
    {
        if (m_random.bounded(2))
            return "https://example.com/" + QString(40000, u'p');
        // 20 units and 32,746 make 32,766, so 😀 takes the 32,767th and the 32,768th: a box would
        // end in half of it.
        return "https://example.com/" + QString(int(BoxHolds) - 21, u'e') + "😀 and more";
    }

    QString character()
    {
        static const QStringList characters{"h", "W", " ", "\"", "é", "😀"};
        return characters[m_random.bounded(int(characters.size()))];
    }

private:
    QRandomGenerator &m_random;
};

QByteArray linkFile(const QStringList &names, const QStringList &urls)
{
    // A quote inside a text is doubled: a"b is written as "a""b".
    const auto quoted = [](QString text) {
        return '"' + text.replace("\"", "\"\"") + '"';
    };
    QString lines = QString::number(names.size()) + "\r\n";
    for (qsizetype i = 0; i < names.size(); ++i)
        lines += QString("%1,%2,%3\r\n").arg(i + 1).arg(quoted(names[i]), quoted(urls[i]));
    QByteArray bytes = lines.toUtf8();
    // UTF-8 has as many bytes as the text has UTF-16 units only when all of it is ASCII. For
    // "café" it is 5 against 4, and the byte order mark marks the file as UTF-8.
    if (bytes.size() != lines.size())
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

// Typing stays within what a box holds, where a line edit would drop what
// does not fit.
Step randomStep(QRandomGenerator &random, Texts &texts, Model &model)
{
    // The boxes stand twice, so they are chosen four times in six. The first two entries must be
    // the boxes, as ChangeFirst draws from those.
    static const QStringList fields{NameBox, UrlBox, NameBox, UrlBox, NameList, UrlList};
    static const QStringList lists{NameList, UrlList};
    const State &state = model.state;
    // The limits below share out 100 rolls: 25 for typing, 12 for Add, 4 for reopening. A branch
    // whose condition fails passes its roll on: with an empty list, 70 becomes a click below the
    // entries.
    const int roll = random.bounded(100);
    const QString someList = lists[random.bounded(2)];
    if (roll < 25) {
        const QString field = fields[random.bounded(int(fields.size()))];
        const QString typed = texts.any();
        // A text that does not fit at the end replaces the old one instead; if it fits, it still
        // does so three times in five.
        const bool fits = model.text(field).size() + typed.size() <= BoxHolds;
        return {Action::Type, field, typed, !fits || random.bounded(5) < 3};
    }
    if (roll < 30) {
        const QString box = fields[random.bounded(2)];
        // In a full box there may be no room for two units. The URLs too long for a box begin with
        // "h", so this also puts their start back as it was.
        const QString first = model.text(box).size() < BoxHolds - 1 ? texts.character() : "h";
        return {Action::ChangeFirst, box, first};
    }
    if (roll < 42)
        return {Action::Click, "Frequencyadd"};
    if (roll < 50) {
        const QString box = random.bounded(2) ? NameBox : UrlBox;
        return {random.bounded(4) ? Action::Enter : Action::KeypadEnter, box};
    }
    if (roll < 60)
        return {Action::Click, "Frequencyedit"};
    if (roll < 67)
        return {Action::Click, "Frequencydelete"};
    if (roll < 82 && !state.names.isEmpty())
        return {Action::PickByMouse, someList, {}, false, int(random.bounded(state.names.size()))};
    // A list of three entries or fewer leaves room below them.
    if (roll < 84 && state.names.size() <= 3)
        return {Action::ClickBelowEntries, someList};
    // Down twice as often as Up.
    if (roll < 90)
        return {Action::PickByKey, someList, {}, false, -1,
                random.bounded(3) ? Qt::Key_Down : Qt::Key_Up};
    if (roll < 96)
        return {Action::Click, "Openlink"};
    return {Action::Reopen};
}

} // namespace

class TestForm1CommandSequences : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sequencesFollowTheModel_data();
    void sequencesFollowTheModel();
};

void TestForm1CommandSequences::sequencesFollowTheModel_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("sequences");
    QTest::newRow("fixed seeds") << quint32(1) << int(FixedSeeds);
    bool given = false;
    // An unset variable or one that is no number leaves given false, and no row is added.
    const quint32 seed = qEnvironmentVariable("TOVRANE_COMMAND_SEED").toUInt(&given);
    if (given)
        QTest::newRow("seed from the environment") << seed << 1;
}

void TestForm1CommandSequences::sequencesFollowTheModel()
{
    QFETCH(quint32, seed);
    QFETCH(int, sequences);

    // A generator of its own for each seed, so a failing one can be run alone with the same
    // result.
    for (quint32 s = seed; s < seed + quint32(sequences); ++s) {
        QRandomGenerator random(s);
        Texts texts(random);
        QStringList names;
        QStringList urls;
        for (int i = random.bounded(5); i > 0; --i) {
            names.append(texts.any());
            urls.append(texts.any());
        }
        // One start in six gets a pair with a URL too long for a box, at any place up to the end,
        // and half of these a long name too.
        if (random.bounded(6) == 0) {
            const int at = random.bounded(int(names.size()) + 1);
            names.insert(at, random.bounded(2) ? texts.any() : texts.longer());
            urls.insert(at, texts.longer());
        }
        Model model(names, urls);
        Window window(linkFile(names, urls));
        QVERIFY2(window.isActive(), qPrintable(QString("seed %1: the window is not active").arg(s)));

        QList<Step> steps;
        // Compared once before any step, which checks that the file was read as the lists it was
        // made from.
        QStringList found = differences(model.state, window.state());
        while (found.isEmpty() && steps.size() < StepsPerSequence) {
            // Drawn before either side applies it. The two agree at this point, so an entry the
            // model has is in the window too.
            steps.append(randomStep(random, texts, model));
            model.apply(steps.back());
            window.apply(steps.back());
            found = differences(model.state, window.state());
        }
        // A sequence that already failed is not taken further, as its lists may differ for the
        // same cause.
        if (found.isEmpty() && s % CrashEvery == 0) {
            const State recovered = window.afterCrash();
            if (recovered.names != model.state.names)
                found.append("after a crash, names " + listed(recovered.names));
            if (recovered.urls != model.state.urls)
                found.append("after a crash, URLs " + listed(recovered.urls));
        }
        if (!found.isEmpty()) {
            // QFAIL leaves the function, so the seeds after this one are not run in this row.
            QFAIL(qPrintable(QString("seed %1 (TOVRANE_COMMAND_SEED=%1), from a file of names %2 and "
                                     "URLs %3:\n%4\nafter the last step:\n  %5")
                                 .arg(s)
                                 .arg(listed(names), listed(urls), describe(steps),
                                      found.join("\n  "))));
        }
    }
}

QTEST_MAIN(TestForm1CommandSequences)
#include "tst_form1_command_sequences.moc"
