#include "link_file_fixture.h"
#include "recording_messenger.h"
#include "recording_url_opener.h"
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

const QString EnterAName = "Enter a name for URL.";
const QString EnterAUrl = "Enter a URL to add.";
const QString NothingToEdit = "No links are selected in the list to edit.";
const QString NothingToRemove = "No links are selected in the list to remove.";
const QString NothingToOpen = "No links are selected in the list to open.";

const QString NameBox = "Frequencytext";
const QString UrlBox = "Durationtext";
const QString NameList = "Frequencylist";
const QString UrlList = "Durationlist";

constexpr int StepsPerSequence = 40;
constexpr quint32 FixedSeeds = 150;

enum class Action { Type, ChangeFirst, Click, Enter, KeypadEnter, PickByMouse, PickByKey, Reopen };

struct Step
{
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
        return QString(step.replace ? "replace %1 with %2" : "type %2 at the end of %1")
            .arg(step.control, shown(step.text));
    case Action::ChangeFirst:
        return QString("change the first character of %1 to %2").arg(step.control, shown(step.text));
    case Action::Click: return "click " + step.control;
    case Action::Enter: return "Enter in " + step.control;
    case Action::KeypadEnter: return "keypad Enter in " + step.control;
    case Action::PickByMouse:
        return QString("click entry %1 of %2").arg(step.position).arg(step.control);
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

// What the user can see and what the commands read: the lists, their
// selections and edit fields, the boxes, the focus, the messages shown and
// the texts handed to the desktop.
struct State
{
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

QStringList differences(const State &expected, const State &actual)
{
    QStringList found;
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
        case Action::Type: {
            QString &field = fieldText(step.control);
            field = (step.replace ? QString() : field) + step.text;
            state.focus = step.control;
            break;
        }
        case Action::ChangeFirst: {
            QString &field = fieldText(step.control);
            const qsizetype first = field.size() > 1 && field[0].isHighSurrogate() ? 2 : 1;
            field = step.text + field.mid(qMin(first, field.size()));
            state.focus = step.control;
            break;
        }
        case Action::Click:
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
        case Action::PickByKey: {
            state.focus = step.control;
            const int count = int(state.names.size());
            if (count == 0)
                break;
            const int from = step.control == NameList ? state.nameSelected : state.urlSelected;
            const int target = qBound(0, from + (step.key == Qt::Key_Down ? 1 : -1), count - 1);
            if (target != from)
                pick(target);
            break;
        }
        case Action::Reopen:
            state.nameSelected = state.urlSelected = -1;
            state.nameBox = state.urlBox = state.nameField = state.urlField = QString();
            state.focus = "Help";
            break;
        }
    }

    State state;

private:
    QString &fieldText(const QString &control)
    {
        if (control == NameBox)
            return state.nameBox;
        if (control == UrlBox)
            return state.urlBox;
        return control == NameList ? state.nameField : state.urlField;
    }

    void say(const QString &text) { state.messages.append(message(text, state.focus)); }

    void addPair()
    {
        state.names.append(state.nameBox);
        state.urls.append(state.urlBox);
        state.nameBox = state.urlBox = QString();
        state.focus = NameBox;
    }

    void add()
    {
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
        const int at = state.nameSelected;
        state.names[at] = state.nameBox;
        state.urls[at] = state.urlBox;
        state.nameField = state.names[at];
        state.urlField = state.urls[at];
        state.nameBox = state.urlBox = QString();
        state.focus = NameBox;
    }

    void remove()
    {
        if (!selectedPairIsFilled(NothingToRemove))
            return;
        state.names.removeAt(state.nameSelected);
        state.urls.removeAt(state.nameSelected);
        state.nameSelected = state.urlSelected = -1;
        state.nameBox = state.urlBox = state.nameField = state.urlField = QString();
        state.focus = NameBox;
    }

    void pick(int position)
    {
        state.nameSelected = state.urlSelected = position;
        state.nameBox = state.nameField = state.names[position];
        state.urlBox = state.urlField = state.urls[position];
    }

    void open()
    {
        if (state.urlField.isEmpty()) {
            say(NothingToOpen);
            state.focus = NameList;
            return;
        }
        state.opened.append(state.urlField);
    }
};

// The real window on a link file of its own, driven as a user would.
class Window
{
public:
    explicit Window(const QByteArray &linkFile)
    {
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
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, step.text, Qt::NoModifier);
            break;
        }
        case Action::Click:
            QTest::mouseClick(window->findChild<QPushButton *>(step.control), Qt::LeftButton);
            break;
        case Action::Enter:
        case Action::KeypadEnter: {
            QLineEdit *box = field(step.control);
            QTest::mouseClick(box, Qt::LeftButton);
            if (step.action == Action::KeypadEnter)
                QTest::keyClick(box, Qt::Key_Enter, Qt::KeypadModifier);
            else
                QTest::keyClick(box, Qt::Key_Return);
            break;
        }
        case Action::PickByMouse: {
            QListView *view = list(step.control)->listView();
            const QModelIndex index = view->model()->index(step.position, 0);
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
            break;
        }
        case Action::PickByKey: {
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
        for (const RecordingMessenger::Shown &shownMessage : messenger.shown)
            now.messages.append(message(shownMessage.text, shownMessage.focusAtMessage));
        now.opened = opener.opened;
        return now;
    }

    bool isActive() const { return m_active; }

private:
    void open()
    {
        Form1::Services services;
        services.linkFilePath = file.path();
        services.messenger = &messenger;
        services.urlOpener = &opener;
        window = std::make_unique<Form1>(services);
        window->show();
        window->activateWindow();
        m_active = QTest::qWaitForWindowActive(window.get());
    }

    void reopen()
    {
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
            QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(target, Qt::Key_Backspace);
        } else {
            QTest::keyClick(target, Qt::Key_End);
        }
        if (!text.isEmpty())
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text, Qt::NoModifier);
    }

    LinkFileFixture file;
    RecordingMessenger messenger;
    RecordingUrlOpener opener;
    std::unique_ptr<Form1> window;
    bool m_active = false;
};

// Texts a user might give a link: empty, spaces, the file's quotes and
// commas, text beyond Latin-1 and beyond the Basic Multilingual Plane.
class Texts
{
public:
    explicit Texts(QRandomGenerator &random) : m_random(random) {}

    QString any()
    {
        static const QStringList common{
            "", " ", "   ", "a", "Example", "Say \"hi\", world", "\"", "\"\",\"", ",", "a,b",
            "café", "Ωμέγα", "日本語", "😀", "x😀y", "https://example.com/?a=1,2",
            "www.example.com", "mailto:someone@example.com"};
        if (m_random.bounded(3) != 0)
            return common[m_random.bounded(int(common.size()))];
        static const QStringList pieces{"a", "B", " ", "\"", ",", "é", "Ω", "😀", "/", "1"};
        QString made;
        for (int i = m_random.bounded(1, 7); i > 0; --i)
            made += pieces[m_random.bounded(int(pieces.size()))];
        return made;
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
    const auto quoted = [](QString text) {
        return '"' + text.replace("\"", "\"\"") + '"';
    };
    QString lines = QString::number(names.size()) + "\r\n";
    for (qsizetype i = 0; i < names.size(); ++i)
        lines += QString("%1,%2,%3\r\n").arg(i + 1).arg(quoted(names[i]), quoted(urls[i]));
    QByteArray bytes = lines.toUtf8();
    if (bytes.size() != lines.size())
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

Step randomStep(QRandomGenerator &random, Texts &texts, const State &state)
{
    static const QStringList fields{NameBox, UrlBox, NameBox, UrlBox, NameList, UrlList};
    static const QStringList lists{NameList, UrlList};
    const int roll = random.bounded(100);
    const QString someList = lists[random.bounded(2)];
    if (roll < 25)
        return {Action::Type, fields[random.bounded(int(fields.size()))], texts.any(),
                random.bounded(5) < 3};
    if (roll < 30)
        return {Action::ChangeFirst, fields[random.bounded(2)], texts.character()};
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
    const quint32 seed = qEnvironmentVariable("TOVRANE_COMMAND_SEED").toUInt(&given);
    if (given)
        QTest::newRow("seed from the environment") << seed << 1;
}

void TestForm1CommandSequences::sequencesFollowTheModel()
{
    QFETCH(quint32, seed);
    QFETCH(int, sequences);

    for (quint32 s = seed; s < seed + quint32(sequences); ++s) {
        QRandomGenerator random(s);
        Texts texts(random);
        QStringList names;
        QStringList urls;
        for (int i = random.bounded(5); i > 0; --i) {
            names.append(texts.any());
            urls.append(texts.any());
        }
        Model model(names, urls);
        Window window(linkFile(names, urls));
        QVERIFY2(window.isActive(), qPrintable(QString("seed %1: the window is not active").arg(s)));

        QList<Step> steps;
        QStringList found = differences(model.state, window.state());
        while (found.isEmpty() && steps.size() < StepsPerSequence) {
            steps.append(randomStep(random, texts, model.state));
            model.apply(steps.back());
            window.apply(steps.back());
            found = differences(model.state, window.state());
        }
        if (!found.isEmpty()) {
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
