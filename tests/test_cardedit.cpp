// Cards of the synchronisation: a card from the server is edited, never rebuilt.
#include "formats/VCardRows.h"
#include "sync/CardEdit.h"
#include "sync/SyncSettings.h"
#include "testsupport/TestSupport.h"

#include <QTest>

using testsupport::Crlf;

namespace {

const QByteArray kServerCard =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "UID:abc-123\r\n"
    "FN:Jan Novák\r\n"
    "N:Novák;Jan;;;\r\n"
    "TEL;TYPE=CELL:602 123 456\r\n"
    "EMAIL;TYPE=WORK:jan@example.cz\r\n"
    "ADR;TYPE=HOME:;;Dlouhá 5;Praha;;11000;Česko\r\n"
    "BDAY:1970-01-02\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDB\r\n"
    " QNDAsLDBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/\r\n"
    "IMPP;X-SERVICE-TYPE=ICQ:icq:111\r\n"
    "X-ICQ:111\r\n"
    "X-VLASTNI:něco\r\n"
    "END:VCARD\r\n";

// As another program keeps it: a labelled number in a group, parameters in lower case.
const QByteArray kAppleCard = Crlf("BEGIN:VCARD\nVERSION:3.0\nPRODID:-//Apple Inc.//iOS 17.0//EN\n"
                                   "N:Dvořák;Antonín;;;\nFN:Antonín Dvořák\n"
                                   "item1.TEL;type=pref:+420 777 888 999\nitem1.X-ABLabel:_$!<Mobile>!$_\n"
                                   "TEL;TYPE=CELL,pref:602 111 222\nTEL;type=WORK;type=VOICE:224 901 448\n"
                                   "NOTE:Skladatel\nEND:VCARD\n");

const QByteArray kOldPhoneCard =
    Crlf("BEGIN:VCARD\nVERSION:2.1\n"
         "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C5=A0=C5=A5astn=C3=BD;Petr;;;\n"
         "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Petr =C5=A0=C5=A5astn=C3=BD\n"
         "TEL;CELL:+420603111222\nEMAIL;HOME:petr@example.cz\n"
         "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQ\n AAAQABAAD/2wBD\n\n"
         "END:VCARD\n");

vcard::Contact Person(const QString& jmeno, const QStringList& phones, const QString& email,
                      const QString& icq)
{
    vcard::Contact c;
    c.values.jmeno = jmeno;
    c.values.telefon = phones.value(0);
    c.furtherPhones = phones.mid(1);
    c.values.email = email;
    c.values.icq = icq;
    return c;
}

} // namespace

class TestCardEdit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void editKeepsWhatTheDirectoryDoesNotShow_data()
    {
        QTest::addColumn<QString>("jmeno");
        QTest::addColumn<QStringList>("phones");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("icq");
        QTest::addColumn<QStringList>("gone");
        QTest::addColumn<QStringList>("added");
        const QStringList phones{QStringLiteral("602 123 456")};
        QTest::newRow("unchanged") << QStringLiteral("Jan Novák") << phones
                                   << QStringLiteral("jan@example.cz") << QStringLiteral("111")
                                   << QStringList() << QStringList();
        QTest::newRow("name") << QStringLiteral("Jan Nový") << phones << QStringLiteral("jan@example.cz")
                              << QStringLiteral("111")
                              << QStringList{QStringLiteral("FN:Jan Novák"), QStringLiteral("N:Novák;Jan;;;")}
                              << QStringList{QStringLiteral("FN:Jan Nový"), QStringLiteral("N:Jan Nový;;;;")};
        QTest::newRow("a second number")
            << QStringLiteral("Jan Novák")
            << QStringList{QStringLiteral("602 123 456"), QStringLiteral("777 000 111")}
            << QStringLiteral("jan@example.cz") << QStringLiteral("111") << QStringList()
            << QStringList{QStringLiteral("TEL;TYPE=VOICE:777 000 111")};
        QTest::newRow("e-mail removed")
            << QStringLiteral("Jan Novák") << phones << QString() << QStringLiteral("111")
            << QStringList{QStringLiteral("EMAIL;TYPE=WORK:jan@example.cz")} << QStringList();
        QTest::newRow("ICQ in both forms")
            << QStringLiteral("Jan Novák") << phones << QStringLiteral("jan@example.cz")
            << QStringLiteral("222")
            << QStringList{QStringLiteral("IMPP;X-SERVICE-TYPE=ICQ:icq:111"), QStringLiteral("X-ICQ:111")}
            << QStringList{QStringLiteral("X-ICQ:222")};
    }

    void editKeepsWhatTheDirectoryDoesNotShow()
    {
        QFETCH(QString, jmeno);
        QFETCH(QStringList, phones);
        QFETCH(QString, email);
        QFETCH(QString, icq);
        QFETCH(QStringList, gone);
        QFETCH(QStringList, added);
        const QByteArray edited = synchro::EditCard(kServerCard, Person(jmeno, phones, email, icq));
        const QStringList before = QString::fromUtf8(kServerCard).split(QStringLiteral("\r\n"));
        const QStringList after = QString::fromUtf8(edited).split(QStringLiteral("\r\n"));
        for (const QString& line : before)
            QVERIFY2(after.contains(line) != gone.contains(line), qPrintable(line));
        for (const QString& line : added)
            QVERIFY2(after.contains(line), qPrintable(line));
        QCOMPARE(after.size(), before.size() - gone.size() + added.size());
        // Read back, the card gives what the directory holds.
        const vcard::ReadResult read = vcard::ReadVCards(edited);
        QCOMPARE(read.cards.size(), 1);
        QCOMPARE(read.cards.first().jmeno, jmeno);
        QCOMPARE(read.cards.first().phones, phones);
        QCOMPARE(read.cards.first().icq, icq);
        if (gone.isEmpty() && added.isEmpty())
            QCOMPARE(edited, kServerCard);
    }

    // Another program's card: only the lines of the numbers that changed change, in their own
    // form; what the other directory then reads is what this one holds.
    void numbersOfAnotherProgramsCard_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<QString>("jmeno");
        QTest::addColumn<QStringList>("phones");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QByteArray>("edited");
        const QString dvorak = QStringLiteral("Antonín Dvořák");
        const QString mobile = QStringLiteral("+42 077 788 8999");
        QByteArray changed = kAppleCard;
        changed.replace("CELL,pref:602 111 222", "CELL,pref:602 111 333");
        QTest::newRow("one of three changed")
            << kAppleCard << dvorak << QStringList{mobile, "602 111 333", "224 901 448"} << QString()
            << changed;
        QByteArray unlabelled = kAppleCard;
        unlabelled.replace("item1.TEL;type=pref:+420 777 888 999\r\nitem1.X-ABLabel:_$!<Mobile>!$_\r\n", "");
        QTest::newRow("the labelled one removed")
            << kAppleCard << dvorak << QStringList{"602 111 222", "224 901 448"} << QString() << unlabelled;
        QByteArray added = kAppleCard;
        added.replace("VOICE:224 901 448\r\n", "VOICE:224 901 448\r\nTEL;TYPE=VOICE:777 000 111\r\n");
        QTest::newRow("one added") << kAppleCard << dvorak
                                   << QStringList{mobile, "602 111 222", "224 901 448", "777 000 111"}
                                   << QString() << added;
        QTest::newRow("another order")
            << kAppleCard << dvorak << QStringList{"224 901 448", mobile, "602 111 222"} << QString()
            << kAppleCard;
        QTest::newRow("URIs changed, one added")
            << Crlf("BEGIN:VCARD\nVERSION:4.0\nFN:Eliška\nTEL;VALUE=uri;TYPE=home:tel:+420-222-111-000\n"
                    "TEL;VALUE=uri:tel:+14186569254;ext=102\nTEL;VALUE=uri:tel:2221110;ext=5\nEND:VCARD\n")
            << QStringLiteral("Eliška")
            << QStringList{"+42 022 211 1001", "+14 186 569 255", "222 111 1;e xt=5", "777 000 111"}
            << QString()
            << Crlf("BEGIN:VCARD\nVERSION:4.0\nFN:Eliška\nTEL;VALUE=uri;TYPE=home:tel:+42-022-211-1001\n"
                    "TEL;VALUE=uri:tel:+14186569255\nTEL;VALUE=uri:tel:2221111;ext=5\nTEL;VALUE=text;TYPE="
                    "voice:777 000 111\nEND:VCARD\n");
        QTest::newRow("2.1") << kOldPhoneCard << QStringLiteral("Petr Šťastný ml.")
                             << QStringList{"+42 060 311 1222", "777 000 111"}
                             << QStringLiteral("petr@example.com")
                             << Crlf("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8:Petr Šťastný ml.;;;;\n"
                                     "FN;CHARSET=UTF-8:Petr Šťastný ml.\nTEL;CELL:+420603111222\n"
                                     "TEL;VOICE:777 000 111\nEMAIL;INTERNET:petr@example.com\n"
                                     "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQ\n AAAQABAAD/2wBD\n\n"
                                     "END:VCARD\n");
    }

    void numbersOfAnotherProgramsCard()
    {
        QFETCH(QByteArray, card);
        QFETCH(QString, jmeno);
        QFETCH(QStringList, phones);
        QFETCH(QString, email);
        QFETCH(QByteArray, edited);
        vcard::Contact person =
            synchro::PersonOf(synchro::CardRows(vcard::ReadVCards(card).cards.value(0), {}));
        person.values.jmeno = jmeno;
        person.values.email = email;
        person.values.telefon = phones.first();
        person.furtherPhones = phones.mid(1);
        const QByteArray result = synchro::EditCard(card, person);
        QCOMPARE(QString::fromUtf8(result), QString::fromUtf8(edited));
        QStringList read;
        for (const ContactValues& row : synchro::CardRows(vcard::ReadVCards(result).cards.value(0), {}))
            read << row.telefon;
        // The card keeps its own order of the numbers.
        read.sort();
        phones.sort();
        QCOMPARE(read, phones);
    }

    // Cards the directory takes in and gives back untouched come back to the byte, whatever
    // form their numbers have; the numbers its column would cut are named whole.
    void cardsComeBackAsTheyCame_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<QStringList>("longNumbers");
        QTest::newRow("numbers grouped their own way")
            << Crlf("BEGIN:VCARD\nVERSION:3.0\nFN:Skupiny\nTEL:+420 200 111 222\nTEL;TYPE=WORK:905-666-1234\n"
                    "TEL:business 1\nTEL:+420 (2) 123 456 789 ext. 55\nEND:VCARD\n")
            << QStringList{"+420 (2) 123 456 789 ext. 55"};
        QTest::newRow("URI with an extension")
            << Crlf("BEGIN:VCARD\nVERSION:4.0\nFN:URI\nTEL;VALUE=uri;TYPE=work:tel:+1-418-656-9254;ext=102\n"
                    "END:VCARD\n")
            << QStringList{"+14186569254;ext=102"};
        QTest::newRow("groups and labels") << kAppleCard << QStringList();
        QTest::newRow("2.1 with a picture") << kOldPhoneCard << QStringList();
        QTest::newRow("folded, LF only, no last line end")
            << QByteArray("\xEF\xBB\xBF"
                          "BEGIN:VCARD\nVERSION:3.0\nFN:Dlouhé\n  jméno\nNOTE:a\n\tb\nTEL:5\nEND:VCARD")
            << QStringList();
    }

    void cardsComeBackAsTheyCame()
    {
        QFETCH(QByteArray, card);
        QFETCH(QStringList, longNumbers);
        const vcard::ReadResult read = vcard::ReadVCards(card);
        QCOMPARE(read.cards.size(), 1);
        QCOMPARE(synchro::EditCard(card, synchro::PersonOf(synchro::CardRows(read.cards.first(), {}))), card);
        QCOMPARE(vcard::LongNumbers(read.cards.first()), longNumbers);
    }

    void addressesTheProgramTalksTo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("plainElsewhere");
        QTest::addColumn<QString>("url");
        QTest::newRow("no scheme is https") << QStringLiteral("dav.example.org/adresar/") << true << false
                                            << QStringLiteral("https://dav.example.org/adresar/");
        QTest::newRow("https") << QStringLiteral("https://dav.example.org") << true << false
                               << QStringLiteral("https://dav.example.org");
        QTest::newRow("plain here") << QStringLiteral("http://127.0.0.1:5232/") << true << false
                                    << QStringLiteral("http://127.0.0.1:5232/");
        QTest::newRow("plain localhost")
            << QStringLiteral("http://localhost/") << true << false << QStringLiteral("http://localhost/");
        QTest::newRow("plain elsewhere asks") << QStringLiteral("http://dav.example.org/") << false << true
                                              << QStringLiteral("http://dav.example.org/");
        QTest::newRow("a password in the address")
            << QStringLiteral("https://jan:tajne@dav.example.org/") << false << false << QString();
        QTest::newRow("another scheme")
            << QStringLiteral("ftp://dav.example.org/") << false << false << QString();
        QTest::newRow("empty") << QString() << false << false << QString();
    }

    void addressesTheProgramTalksTo()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        QFETCH(bool, plainElsewhere);
        QFETCH(QString, url);
        QUrl parsed;
        bool plain = true;
        QString why;
        QCOMPARE(synchro::UsableAddress(text, &parsed, &plain, &why), usable);
        QCOMPARE(plain, plainElsewhere);
        QCOMPARE(why.isEmpty(), usable);
        if (!url.isEmpty())
            QCOMPARE(parsed.toString(), url);
    }

    void newCardAndRowsOfACard()
    {
        ContactValues first;
        first.jmeno = QStringLiteral("Věra");
        first.telefon = QStringLiteral("602 000 000");
        ContactValues second = first;
        second.telefon = QStringLiteral("777 000 000");
        const QByteArray card = synchro::NewCard(synchro::PersonOf({first, second}), QStringLiteral("u-1"));
        QVERIFY(card.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-1\r\n"));
        const vcard::ReadResult read = vcard::ReadVCards(card);
        QCOMPARE(synchro::CardRows(read.cards.first(), QString()).size(), 2);
        QCOMPARE(synchro::Fingerprint(synchro::CardRows(read.cards.first(), QString())),
                 synchro::Fingerprint({first, second}));
        // A card without a number is still a contact.
        const vcard::ReadResult bare =
            vcard::ReadVCards("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bez čísla\r\nEND:VCARD\r\n");
        const QList<ContactValues> rows = synchro::CardRows(bare.cards.value(0), QString());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().jmeno, QStringLiteral("Bez čísla"));
        QVERIFY(rows.first().telefon.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCardEdit)
#include "test_cardedit.moc"
