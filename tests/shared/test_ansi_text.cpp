// Text in the one-byte code page of the files shared with spreadsheet programs.

#include "shared/ansi_text.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

namespace {

// No two bytes may share a character: if they did, one of them could not write back as itself in
// the last check. The characters checked singly pin down places where the page departs from plain
// Latin-1, such as 0x80 and 0x96.
TEST(AnsiText, EveryByteReadsAsOneCharacterAndWritesBackTheSame) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    const QString text = Misc_FromAnsi(all.constData(), all.size());
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x41), QChar(u'A'));
    EXPECT_EQ(text.at(0xB0), QChar(u'\u00B0'));  // the degree sign of the captions
    EXPECT_EQ(text.at(0x80), QChar(u'\u20AC'));
    EXPECT_EQ(text.at(0x96), QChar(u'\u2013'));
    EXPECT_EQ(text.at(0x81), QChar(u'\u0081'));  // unassigned: its control character
    EXPECT_EQ(text.at(0xFF), QChar(u'\u00FF'));
    EXPECT_EQ(Misc_ToAnsi(text), all);
}

// The count goes by character, not by QChar: the four UTF-8 bytes between "a" and "b" make two
// UTF-16 units but a single question mark. An unpaired surrogate counts as one character too.
TEST(AnsiText, CharactersTheCodePageLacksBecomeOneQuestionMarkEach) {
    const struct {
        const char* what;
        QString text;
        // A literal is split after a hex escape when the next letter is itself a hex digit, as in
        // "\xB0" "C"; otherwise the escape would swallow it.
        QByteArray bytes;
        bool whole;  // every character had its byte
    } cases[] = {
        {"plain", QStringLiteral("Coolant temp [\u00B0C]"), QByteArray("Coolant temp [\xB0" "C]"), true},
        {"a question mark of its own", QStringLiteral("? \u20AC"), QByteArray("? \x80"), true},
        {"Greek", QStringLiteral("R [\u03A9]"), QByteArray("R [?]"), false},
        {"Cyrillic", QStringLiteral("\u041E\u0431\u043E\u0440\u043E\u0442\u044B"), QByteArray("???????"), false},
        {"beyond the first plane", QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), QByteArray("a?b"), false},
        {"a lone surrogate", QString(QChar(0xD800)) + u'x', QByteArray("?x"), false},
        {"empty", QString(), QByteArray(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Misc_ToAnsi(c.text), c.bytes);
        // Starting with one byte in the buffer shows that the text is appended and what was there
        // is kept, even when a character is replaced.
        QByteArray out("x");
        EXPECT_EQ(Misc_AppendAnsi(out, c.text), c.whole);
        EXPECT_EQ(out, "x" + c.bytes);
    }
}

}  // namespace
