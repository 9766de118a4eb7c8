/*
 * Checks a list of texts, kept as UTF-8, against a QStringList that goes through the same changes.
 * Texts enter through the constructor, append(), appendUtf8() or a replacement, and are read back
 * by row, by cursor, as bytes and as a whole list, so that a slip in one way in or out shows
 * against the others. Separate tests cover cut-off prefixes, the isAscii() answer after changes,
 * and changes that run out of memory. Each test builds its own lists; the one thing shared is the
 * count allocationsBeforeFailure, which has to be back at -1 before a list is read.
 */
#include "allocation_failure.h"
#include "model/text_list.h"

#include <QRandomGenerator>
#include <QTest>

#include <functional>
#include <new>

// The texts are kept in blocks; every change must leave the list reading
// exactly as a plain list of strings changed the same way.
class TestTextList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsAPlainList_data();
    void followsAPlainList();
    void prefixDecodesOnlyTheStart_data();
    void prefixDecodesOnlyTheStart();
    void bytesHandedOverWholeKeepTheOrder();
    void asciiOnlyWhereEveryByteIs_data();
    void asciiOnlyWhereEveryByteIs();
    void asciiAsTheTextsNowAre_data();
    void asciiAsTheTextsNowAre();
    void asciiWhereverInATextTheCharacterFalls();
    void aChangeThatRunsOutOfMemoryLeavesTheListAsItWas_data();
    void aChangeThatRunsOutOfMemoryLeavesTheListAsItWas();
};

namespace {

// The number in front makes each text different, so texts that swapped places are noticed. The
// length is a lower bound: number 7 at length 10 gives "7:" and eight fill characters, while
// number 12345 at length 3 gives the six characters "12345:".
QString textOfLength(qsizetype length, QChar fill, int number)
{
    QString text = QString::number(number) + u':';
    if (text.size() < length)
        text += QString(length - text.size(), fill);
    return text;
}

} // namespace

void TestTextList::followsAPlainList_data()
{
    QTest::addColumn<int>("shortest");
    QTest::addColumn<int>("longest");
    QTest::addColumn<QChar>("fill");
    QTest::addColumn<int>("texts");
    // Filled as a reader fills it, after a few texts appended one by one.
    QTest::addColumn<bool>("filled");

    QTest::newRow("empty and short texts") << 0 << 3 << QChar(u'a') << 20000 << false;
    QTest::newRow("a few blocks of ordinary texts") << 10 << 60 << QChar(u'x') << 6000 << false;
    QTest::newRow("texts beyond ASCII") << 1 << 40 << QChar(u'é') << 6000 << false;
    QTest::newRow("characters beyond the BMP") << 2 << 30 << QChar(u'\xd83d') << 300 << false;
    QTest::newRow("long texts among short ones") << 0 << 70000 << QChar(u'l') << 200 << false;
    QTest::newRow("texts about a block long") << 30000 << 70000 << QChar(u'b') << 60 << false;
    QTest::newRow("filled: empty and short texts") << 0 << 3 << QChar(u'a') << 20000 << true;
    QTest::newRow("filled: ordinary texts beyond ASCII") << 10 << 60 << QChar(u'é') << 6000 << true;
    QTest::newRow("filled: long texts among short ones")
        << 0 << 70000 << QChar(u'l') << 200 << true;
    QTest::newRow("filled: texts about the longest kept together")
        << 3000 << 5000 << QChar(u'b') << 400 << true;
}

void TestTextList::followsAPlainList()
{
    QFETCH(int, shortest);
    QFETCH(int, longest);
    QFETCH(QChar, fill);
    QFETCH(int, texts);

    // Seeded from the row's own figures, so that a failing run can be repeated with the same texts
    // and places.
    QRandomGenerator random(texts + longest);
    int number = 0;
    // A lone high surrogate would be lost on the way to UTF-8: it is paired.
    const auto text = [&](qsizetype length) {
        // With a surrogate as fill, each fill character becomes a pair: a text asked for at length
        // 10 with number 7 ends up as 2 + 8 * 2 = 18 UTF-16 units.
        QString made = textOfLength(length, fill, ++number);
        if (fill.isHighSurrogate())
            made.replace(fill, QStringLiteral(u"\U0001F600"));
        return made;
    };
    // The upper bound of bounded() is left out of its range, hence the + 1.
    const auto made = [&] { return text(random.bounded(shortest, longest + 1)); };

    QFETCH(bool, filled);
    QStringList expected;
    TextList list;
    for (int i = 0; i < texts; ++i) {
        expected.append(made());
        // The first three texts go in by append(), so the change to appendUtf8() happens in a list
        // that already holds something.
        if (filled && i >= 3)
            list.appendUtf8(expected.last().toUtf8());
        else
            list.append(expected.last());
    }
    QCOMPARE(list.size(), expected.size());
    QCOMPARE(list.toStringList(), expected);

    // Replacements and removals at the first, last and random places,
    // growing texts past a block and shrinking them again.
    for (int step = 0; step < 3 * texts / 2 && !expected.isEmpty(); ++step) {
        const qsizetype last = expected.size() - 1;
        // Places go round in fives and kinds of change in fours, so within twenty steps each kind
        // meets the first, the last and a random row. Step 6, for example, removes (6 % 4 is 2)
        // the last row (6 % 5 is 1).
        const qsizetype row = step % 5 == 0 ? 0 : step % 5 == 1 ? last : random.bounded(last + 1);
        switch (step % 4) {
        case 0:
        case 1: {
            // One step in eight, such as 1, 9 and 17, puts in 70000 characters, which a later
            // replacement of the same row can shrink again.
            expected.replace(row, step % 8 == 1 ? text(70000) : made());
            // A replacement has two halves: replacement() makes what is to go in and leaves the
            // list to take(), which puts it in place. The row must still be the same when it is
            // taken in.
            list.take(list.replacement(row, expected.at(row)));
            break;
        }
        case 2:
            expected.removeAt(row);
            list.removeAt(row);
            break;
        case 3:
            expected.append(made());
            list.append(expected.last());
            break;
        }
        // Comparing whole lists at each step would be slow, so now and then one row is looked at.
        // The remainder is needed because a removal of the last row leaves row equal to the new
        // size, which wraps to 0.
        if (step % 97 == 0 && !expected.isEmpty()) {
            QCOMPARE(list.at(row % expected.size()), expected.at(row % expected.size()));
            QCOMPARE(list.size(), expected.size());
        }
    }
    QCOMPARE(list.size(), expected.size());
    QCOMPARE(list.toStringList(), expected);
    // The cursor gives one text for each call of next(), in row order, and must agree with the
    // lookup by row all the way.
    TextList::Cursor cursor(list);
    for (qsizetype row = 0; row < expected.size(); ++row) {
        const QByteArray bytes = expected.at(row).toUtf8();
        QCOMPARE(list.utf8At(row), QByteArrayView(bytes));
        QCOMPARE(cursor.next(), QByteArrayView(bytes));
    }
    // Past the last text the cursor gives empty bytes. An empty text reads the same, so a caller
    // has to count rows to know the end.
    QVERIFY(cursor.next().isEmpty());
    // The number and colon in front are ASCII, so the fill character alone decides.
    QCOMPARE(list.isAscii(), fill.unicode() < 0x80);

    // Taken from the middle until nothing is left, so that rows on both sides keep having to be
    // found. An emptied list must then take a text like a new one.
    while (!expected.isEmpty()) {
        const qsizetype row = expected.size() / 2;
        expected.removeAt(row);
        list.removeAt(row);
    }
    QVERIFY(list.isEmpty());
    list.append(QStringLiteral("again"));
    QCOMPARE(list.toStringList(), QStringList { QStringLiteral("again") });
}

void TestTextList::prefixDecodesOnlyTheStart_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("shorter than the limit") << "abc" << 5 << "abc";
    QTest::newRow("as long as the limit") << "abcde" << 5 << "abcde";
    QTest::newRow("longer") << "abcdefghij" << 4 << "abcd";
    // The limit counts UTF-16 units and not bytes: seven of these characters are 14 bytes, and
    // seven of the three-byte ones below are 21.
    QTest::newRow("two-byte characters") << QString(20, u'é') << 7 << QString(7, u'é');
    QTest::newRow("three-byte characters") << QString(20, u'€') << 7 << QString(7, u'€');
    // The third unit would be the first half of the pair after "ab", so the prefix stops at two
    // units, one short of the limit.
    QTest::newRow("a pair not cut in two")
        << QStringLiteral(u"ab\U0001F600\U0001F600cd") << 3 << "ab";
    QTest::newRow("pairs kept whole") << QStringLiteral(u"\U0001F600\U0001F600\U0001F600") << 4
                                      << QStringLiteral(u"\U0001F600\U0001F600");
    QTest::newRow("empty") << "" << 3 << "";
    // The mark is part of the text here and counts as one unit; a decoder that takes it for a
    // header would drop it and give "ab".
    QTest::newRow("a byte-order mark first")
        << QStringLiteral(u"\uFEFFab") << 2 << QStringLiteral(u"\uFEFFa");
}

void TestTextList::prefixDecodesOnlyTheStart()
{
    QFETCH(QString, text);
    QFETCH(int, maxLength);
    QFETCH(QString, prefix);

    TextList list;
    // Neighbours on both sides, so that a prefix read from the wrong place or beyond its text
    // shows.
    list.append(QStringLiteral("before"));
    list.append(text);
    list.append(QStringLiteral("after"));
    QCOMPARE(list.prefixAt(1, maxLength), prefix);
    QCOMPARE(list.at(1), text);
}

void TestTextList::bytesHandedOverWholeKeepTheOrder()
{
    // More than the 4096 texts that fill a block, so the bytes handed over come after a list of
    // more than one block.
    QStringList second;
    for (int i = 0; i < 5000; ++i)
        second.append(QStringLiteral("second %1").arg(i));
    TextList list(second);

    // Bytes handed over whole, long and short, then the list goes on as before.
    QByteArray longBytes(20000, 'm');
    QByteArray shortBytes("short");
    list.appendUtf8(std::move(longBytes));
    list.appendUtf8(std::move(shortBytes));
    list.append(QStringLiteral("after"));
    second << QString(20000, u'm') << "short"
           << "after";
    QCOMPARE(list.toStringList(), second);
    // There are now 5003 texts, so size() - 3 is row 5000, the 20000 bytes handed over first. Its
    // two followers must keep their places when it shrinks.
    list.take(list.replacement(second.size() - 3, QStringLiteral("now short")));
    second[second.size() - 3] = "now short";
    QCOMPARE(list.toStringList(), second);
}

void TestTextList::asciiOnlyWhereEveryByteIs_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QChar>("character");
    QTest::addColumn<bool>("ascii");

    // One character in a list of 3000 texts of 25 bytes, in blocks of many
    // texts; positions fall at the start, inside and at the end of words.
    QTest::newRow("all ASCII") << 0 << QChar(u'z') << true;
    QTest::newRow("DEL is ASCII") << 1234 << QChar(u'\x7f') << true;
    QTest::newRow("first byte") << 0 << QChar(u'é') << false;
    QTest::newRow("inside a word") << 1603 << QChar(u'é') << false;
    QTest::newRow("last byte") << 3000 * 25 - 1 << QChar(u'ÿ') << false;
}

void TestTextList::asciiOnlyWhereEveryByteIs()
{
    QFETCH(int, position);
    QFETCH(QChar, character);
    QFETCH(bool, ascii);

    QStringList texts(3000, QString(25, u'a'));
    // Position 1603 is character 3 of text 64, and 74999 is the last character of text 2999.
    // Positions count characters before encoding; the one beyond ASCII takes two bytes afterwards.
    texts[position / 25][position % 25] = character;
    QCOMPARE(TextList(texts).isAscii(), ascii);

    // Filled as a reader fills it.
    TextList filled;
    for (const QString &text : texts)
        filled.appendUtf8(text.toUtf8());
    QCOMPARE(filled.isAscii(), ascii);
}

namespace {

// What is done to the list before isAscii() is asked. The answer has to go both ways: false once a
// text beyond ASCII comes in, and true again when the last such text has gone.
enum class Change {
    None,
    Removed,
    ReplacedByAscii,
    ReplacedByLongAscii, // the block is packed again around the long text
    NeighbourReplacedByLong,
    OtherRemoved,
    AsciiReplacedByIt,
    HandedOverWhole,
    AllRemoved,
};

} // namespace

// Lets the type travel in a test data column; it has to stand before the first
// addColumn<Change>().
Q_DECLARE_METATYPE(Change)

void TestTextList::asciiAsTheTextsNowAre_data()
{
    QTest::addColumn<bool>("startsWithIt");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("ascii");
    // Filled as a reader fills it, rather than text by text.
    QTest::addColumn<bool>("filled");

    // "It" is the one text beyond ASCII, among 3000 in blocks of many.
    QTest::newRow("it, unchanged") << true << Change::None << false << false;
    QTest::newRow("it removed") << true << Change::Removed << true << false;
    QTest::newRow("it replaced by ASCII") << true << Change::ReplacedByAscii << true << false;
    QTest::newRow("it replaced by a long ASCII text")
        << true << Change::ReplacedByLongAscii << true << false;
    QTest::newRow("its neighbour replaced by a long text")
        << true << Change::NeighbourReplacedByLong << false << false;
    QTest::newRow("another text removed") << true << Change::OtherRemoved << false << false;
    QTest::newRow("every text removed") << true << Change::AllRemoved << true << false;
    QTest::newRow("all ASCII") << false << Change::None << true << false;
    QTest::newRow("an ASCII text replaced by it")
        << false << Change::AsciiReplacedByIt << false << false;
    QTest::newRow("it handed over as long bytes")
        << false << Change::HandedOverWhole << false << false;
    QTest::newRow("filled: it, unchanged") << true << Change::None << false << true;
    QTest::newRow("filled: it removed") << true << Change::Removed << true << true;
    QTest::newRow("filled: another text removed") << true << Change::OtherRemoved << false << true;
    QTest::newRow("filled: all ASCII, then it")
        << false << Change::AsciiReplacedByIt << false << true;
}

void TestTextList::asciiAsTheTextsNowAre()
{
    QFETCH(bool, startsWithIt);
    QFETCH(Change, change);
    QFETCH(bool, ascii);
    QFETCH(bool, filled);

    // Well inside the first block of 4096, with texts before and after it in the same block.
    constexpr qsizetype Row = 1603;
    // Four characters but five bytes, so a mix-up of the two lengths would show as well.
    const QString it = QStringLiteral(u"caf\u00e9");
    QStringList texts(3000, QString(25, u'a'));
    if (startsWithIt)
        texts[Row] = it;
    TextList list;
    if (filled) {
        for (const QString &text : texts)
            list.appendUtf8(text.toUtf8());
    } else {
        list = TextList(texts);
    }
    switch (change) {
    case Change::None:
        break;
    case Change::Removed:
        list.removeAt(Row);
        break;
    case Change::ReplacedByAscii:
        list.take(list.replacement(Row, u"cafe"));
        break;
    case Change::ReplacedByLongAscii:
        list.take(list.replacement(Row, QString(70000, u'l')));
        break;
    case Change::NeighbourReplacedByLong:
        // The long text goes in next to it, and it must still be counted when the block around
        // them is packed again.
        list.take(list.replacement(Row + 1, QString(70000, u'l')));
        break;
    case Change::OtherRemoved:
        // The later row goes first, while the numbers still hold; removing row 0 then moves it
        // from 1603 to 1602.
        list.removeAt(Row + 1);
        list.removeAt(0);
        break;
    case Change::AsciiReplacedByIt:
        list.take(list.replacement(Row, it));
        break;
    case Change::HandedOverWhole:
        // The only bytes beyond ASCII are the last two of 20005, so a look at the start alone
        // would miss them.
        list.appendUtf8(QByteArray(20000, 'm') + it.toUtf8());
        break;
    case Change::AllRemoved:
        while (!list.isEmpty())
            list.removeAt(list.size() - 1);
        break;
    }

    // The answer is worked out from the texts themselves too, so that a wrong expectation in the
    // table is told apart from a wrong isAscii().
    bool everyByteAscii = true;
    for (const QString &text : list.toStringList()) {
        for (const QChar c : text)
            everyByteAscii = everyByteAscii && c.unicode() < 0x80;
    }
    QCOMPARE(everyByteAscii, ascii);
    QCOMPARE(list.isAscii(), ascii);
}

// Texts are looked at word by word: the character beyond ASCII at every
// place of texts shorter than a word and several words long.
void TestTextList::asciiWhereverInATextTheCharacterFalls()
{
    // Position -1 stands for a text of plain ASCII, so each length is tried with and without the
    // character. Both append() and appendUtf8() are tried, as each may look at the bytes in its
    // own way.
    for (int length = 1; length <= 80; ++length) {
        for (int position = -1; position < length; ++position) {
            QString text(length, u'a');
            if (position >= 0)
                text[position] = u'\u00e9';
            const QString where
                = QStringLiteral("%1 characters, beyond ASCII at %2").arg(length).arg(position);
            TextList appended;
            appended.append(text);
            QVERIFY2(appended.isAscii() == (position < 0), qPrintable(where));
            TextList filled;
            filled.appendUtf8(text.toUtf8());
            QVERIFY2(filled.isAscii() == (position < 0), qPrintable(where));
        }
    }
}

namespace {

using ListChange = std::function<void(TextList &)>;

// Every text read each way there is: by its row, in order, and as bytes.
QStringList readEachWay(const TextList &list)
{
    // A helper that returns a list cannot end the test itself, so a disagreement is written in as
    // an extra entry, which makes the caller's comparison fail and shows the row it came before.
    // The cursor may stay behind after a mismatch, but by then the result differs anyway.
    QStringList texts;
    TextList::Cursor cursor(list);
    for (qsizetype row = 0; row < list.size(); ++row) {
        const QString text = list.at(row);
        if (list.utf8At(row) != QByteArrayView(text.toUtf8()) || cursor.next() != list.utf8At(row))
            texts.append(QStringLiteral("(read otherwise in order)"));
        texts.append(text);
    }
    if (!cursor.next().isEmpty())
        texts.append(QStringLiteral("(more in order)"));
    return texts;
}

} // namespace

Q_DECLARE_METATYPE(ListChange)

void TestTextList::aChangeThatRunsOutOfMemoryLeavesTheListAsItWas_data()
{
    // How many short ASCII texts the list holds before the change.
    QTest::addColumn<int>("texts");
    QTest::addColumn<ListChange>("change");

    const QString longText(70000, u'l');
    const QString beyond = QStringLiteral(u"caf\u00e9");
    // 4096 texts fill a block: the next needs a new one.
    QTest::newRow("the first text")
        << 0 << ListChange([=](TextList &list) { list.append(beyond); });
    QTest::newRow("a text in a new block")
        << 4096 << ListChange([=](TextList &list) { list.append(beyond); });
    QTest::newRow("a long text") << 10
                                 << ListChange([=](TextList &list) { list.append(longText); });
    QTest::newRow("a text filled in a new block")
        << 4096 << ListChange([=](TextList &list) { list.appendUtf8(beyond.toUtf8()); });
    QTest::newRow("a long text filled in")
        << 10 << ListChange([=](TextList &list) { list.appendUtf8(longText.toUtf8()); });
    // With 4096 texts to a block, row 4500 lies in the second, partly filled block; row 300 in the
    // case below lies in the first, full one.
    QTest::newRow("a replacement")
        << 5000 << ListChange([=](TextList &list) { list.take(list.replacement(4500, beyond)); });
    QTest::newRow("a replacement that packs a block again")
        << 5000 << ListChange([=](TextList &list) { list.take(list.replacement(300, longText)); });
}

// Made again and again, the change finds no memory at each of its
// allocations in turn, until it finds all it needs.
void TestTextList::aChangeThatRunsOutOfMemoryLeavesTheListAsItWas()
{
    QFETCH(int, texts);
    QFETCH(ListChange, change);

    // Builds the same starting list for each pass, so one failure cannot carry over into the next.
    const auto made = [&] {
        QStringList made;
        for (int i = 0; i < texts; ++i)
            made.append(QStringLiteral("text %1").arg(i));
        return TextList(made);
    };
    // The wanted outcome comes from the same change made with memory to spare, before any failure
    // is armed.
    TextList expected = made();
    change(expected);
    const QStringList after = readEachWay(expected);

    int failures = 0;
    for (;; ++failures) {
        TextList list = made();
        // Armed only once the list is built, so that the count falls on the change alone. Pass 0
        // fails at its first allocation, pass 1 at its second, and so on.
        allocationsBeforeFailure = failures;
        try {
            change(list);
        } catch (const std::bad_alloc &) {
            // Reading and comparing allocate too, so the count is switched off first.
            allocationsBeforeFailure = -1;
            QCOMPARE(readEachWay(list), readEachWay(made()));
            // The starting texts are ASCII, while several changes bring in one that is not: a
            // failed change must not leave its mark on the answer.
            QVERIFY(list.isAscii());
            // The same change on the list that has just failed must now succeed, which shows that
            // no half-made block or wrong count was left inside it.
            change(list);
            QCOMPARE(readEachWay(list), after);
            QCOMPARE(list.isAscii(), expected.isAscii());
            continue;
        }
        allocationsBeforeFailure = -1;
        QCOMPARE(readEachWay(list), after);
        break;
    }
    // If the change never failed, the loop above proved nothing.
    QVERIFY2(failures > 0, "no allocation failed");
}

QTEST_GUILESS_MAIN(TestTextList)
#include "tst_text_list.moc"
