/*
 * Translates the engine's English output into German for the window in three ways. Numbered
 * messages are looked up in a fixed table. Details without a number go through an ordered list of
 * regular-expression substitutions. Decoder causes go through a separate, fully anchored list that
 * yields nothing when no pattern matches. GermanErrorText picks among these by the exception's
 * dynamic type, and the skip and failure functions build the result window's wording on top of the
 * same translators. Text that none of them covers stays in English, except for decoder causes,
 * which are left out.
 */
#include "app/EngineTexts.h"

#include <array>
#include <utility>
#include <vector>

#include <QRegularExpression>

#include "app/Globals.h"
#include "engine/Exceptions.h"
#include "engine/Messages.h"
#include "platform/FileSystem.h"

namespace tamarack {

namespace {

// GermanMessage searches these pairs one by one, so the order does not matter, but the 23 in the
// type must stay equal to the number of pairs when one is added or removed. The filter text uses
// the "description|pattern" form that NameFilters reads, so the parentheses in each description
// may show different case from the real patterns.
constexpr std::array<std::pair<int32_t, const char*>, 23> GermanMessages{{
    {OpenZipTitleMsg, "ZIP-Archiv öffnen"},
    {OpenZipFilterMsg,
     "ZIP-Archive (*.ZIP)|*.zip|Selbstentpackende Archive (*.EXE)|*.exe|Jar-Archive (*.JAR)|*.jar|"
     "Alle Dateien (*.*)|*.*"},
    {CanceledDestDirMsg, "Die Wahl des Zielverzeichnisses wurde abgebrochen."},
    {IndexOutOfRangeMsg, "Index %d liegt außerhalb des gültigen Bereichs."},
    {UserAbortedMsg, "Vom Benutzer abgebrochen."},
    {IncompleteZipMsg, "Das ZIP-Archiv ist unvollständig: sein Ende fehlt, oder es ist gar kein ZIP-Archiv."},
    {NotAValidZipMsg, "Keine gültige ZIP-Datei."},
    {InsertDiskMsg, "Bitte legen Sie Datenträger "},
    {OfMultiDiskSetMsg, " des mehrteiligen Archivs ein."},
    {CanceledZipNameMsg, "Die Wahl des ZIP-Archivs wurde abgebrochen."},
    {SeekErrorMsg, "Fehler beim Positionieren in der Datei."},
    {InvalidSeekOriginMsg, "Ungültiger Bezugspunkt beim Positionieren (%d)."},
    {PutbackOverflowMsg, "Überlauf beim Zurücklegen in den Lesepuffer."},
    {InflateOutOfMemoryMsg, "Nicht genügend Arbeitsspeicher zum Entpacken."},
    {PrematureEndMsg, "Das Archiv endet vorzeitig."},
    {ReplaceExistingMsg, "Vorhandene Datei ersetzen: "},
    {FileExistsAlertMsg, "Datei vorhanden"},
    {UnknownMethodMsg, "Unbekannte Komprimierungsmethode."},
    {ZipErrorMsg, "ZIP-Fehler"},
    {BiggerThanUncompressedMsg, "Die Datei ist größer als ihre gespeicherte Größe."},
    {CantWriteUCFMsg, "Die entpackte Datei kann nicht geschrieben werden."},
    {OverlappingEntriesMsg,
     "Einträge teilen sich ihre Daten untereinander oder mit dem Verzeichnis: vermutlich eine ZIP-Bombe. "
     "Das Archiv wird nicht entpackt."},
    {CanceledNewDiskMsg, "Das Einlegen des nächsten Datenträgers wurde abgebrochen."},
}};

// The engine's texts without a number: its details and the reasons an
// archive file is refused. Whole texts or parts of a longer one; the
// captures keep names and causes.
const std::vector<std::pair<QRegularExpression, QString>>& GermanPhrases()
{
    // Built once on the first call. GermanDetail applies every pair in turn to the whole text, so
    // order matters: a longer phrase must come before a shorter one it contains. For example,
    // "wrong password or damaged data (...)" comes before "wrong password", "Volume X is missing
    // (the set goes on with Y)" before "Volume X is missing", and "its data reaches into the
    // directory" before "its data reaches into ". Otherwise the shorter replacement would leave
    // half-English text that the longer pattern no longer matches. Patterns with ^ and $ apply
    // only when the phrase is the whole detail; the others apply anywhere, and \1, \2 carry the
    // captured names and numbers over.
    static const std::vector<std::pair<QRegularExpression, QString>> phrases{
        {QRegularExpression(QStringLiteral("no archive name given")), QStringLiteral("kein Archiv angegeben")},
        {QRegularExpression(QStringLiteral("archive not found")), QStringLiteral("Archiv nicht gefunden")},
        {QRegularExpression(QStringLiteral("is a folder, not an archive")),
         QStringLiteral("ist ein Ordner, kein Archiv")},
        {QRegularExpression(QStringLiteral("^Volume (.+) is missing \\(the set goes on with (.+)\\)$")),
         QStringLiteral("Teil \\1 fehlt (der Satz geht mit \\2 weiter)")},
        {QRegularExpression(QStringLiteral("^Volume (.+) is missing$")), QStringLiteral("Teil \\1 fehlt")},
        {QRegularExpression(QStringLiteral("^Volume (.+) is empty$")), QStringLiteral("Teil \\1 ist leer")},
        {QRegularExpression(QStringLiteral("^Volume (.+) is not a regular file$")),
         QStringLiteral("Teil \\1 ist keine gewöhnliche Datei")},
        {QRegularExpression(QStringLiteral("not a regular file")), QStringLiteral("keine gewöhnliche Datei")},
        {QRegularExpression(QStringLiteral("something other than a file is in the way")),
         QStringLiteral("etwas anderes als eine Datei steht im Weg")},
        {QRegularExpression(QStringLiteral("a symbolic link is in the way")),
         QStringLiteral("eine symbolische Verknüpfung steht im Weg")},
        {QRegularExpression(QStringLiteral("a folder is in the way")), QStringLiteral("ein Ordner steht im Weg")},
        {QRegularExpression(QStringLiteral("a file is in the way")), QStringLiteral("eine Datei steht im Weg")},
        {QRegularExpression(QStringLiteral("the existing file is read-only")),
         QStringLiteral("die vorhandene Datei ist schreibgeschützt")},
        {QRegularExpression(QStringLiteral("the entry names a folder, not a file")),
         QStringLiteral("der Eintrag nennt einen Ordner, keine Datei")},
        {QRegularExpression(QStringLiteral("the path is longer than the system allows")),
         QStringLiteral("der Pfad ist länger, als das System erlaubt")},
        {QRegularExpression(QStringLiteral("leads out of the destination")),
         QStringLiteral("führt aus dem Zielverzeichnis hinaus")},
        {QRegularExpression(QStringLiteral("is no folder name")), QStringLiteral("ist kein Ordnername")},
        {QRegularExpression(QStringLiteral("its target is longer than any path")),
         QStringLiteral("ihr Ziel ist länger als jeder Pfad")},
        {QRegularExpression(QStringLiteral("its target \"(.*)\" would lead outside the destination")),
         QStringLiteral("ihr Ziel „\\1“ führte aus dem Zielverzeichnis hinaus")},
        {QRegularExpression(QStringLiteral("the data is shorter than its stored size")),
         QStringLiteral("die Daten sind kürzer als ihre gespeicherte Größe")},
        {QRegularExpression(QStringLiteral("the data is longer than its stored size")),
         QStringLiteral("die Daten sind länger als ihre gespeicherte Größe")},
        {QRegularExpression(QStringLiteral("unsupported compression method")),
         QStringLiteral("Komprimierungsmethode nicht unterstützt")},
        {QRegularExpression(QStringLiteral("wrong password or damaged data \\(authentication code mismatch\\)")),
         QStringLiteral("falsches Kennwort oder beschädigte Daten (Prüfcode stimmt nicht)")},
        {QRegularExpression(QStringLiteral("wrong password")), QStringLiteral("falsches Kennwort")},
        {QRegularExpression(QStringLiteral("^invalid (\\S+) data$")), QStringLiteral("ungültige \\1-Daten")},
        {QRegularExpression(QStringLiteral("^invalid (\\S+) data: ")), QStringLiteral("ungültige \\1-Daten: ")},
        {QRegularExpression(QStringLiteral("^(\\S+) data ends early$")), QStringLiteral("\\1-Daten enden vorzeitig")},
        {QRegularExpression(
             QStringLiteral("^(\\S+) data needs (\\d+) MiB of memory, more than the budget of (\\d+) MiB$")),
         QStringLiteral("\\1-Daten brauchen \\2 MiB Arbeitsspeicher, mehr als die erlaubten \\3 MiB")},
        {QRegularExpression(QStringLiteral("empty file, not a ZIP archive")),
         QStringLiteral("leere Datei, kein ZIP-Archiv")},
        {QRegularExpression(QStringLiteral("no end of central directory record and no local header")),
         QStringLiteral("kein Ende des zentralen Verzeichnisses und kein lokaler Eintrag")},
        {QRegularExpression(QStringLiteral("no end of central directory record")),
         QStringLiteral("kein Ende des zentralen Verzeichnisses")},
        {QRegularExpression(QStringLiteral("the Zip64 end record names a directory that cannot be")),
         QStringLiteral("der Zip64-Endeintrag nennt ein Verzeichnis, das es nicht geben kann")},
        {QRegularExpression(QStringLiteral("its data reaches into the directory$")),
         QStringLiteral("seine Daten reichen in das Verzeichnis")},
        {QRegularExpression(QStringLiteral("its data reaches into ")), QStringLiteral("seine Daten reichen in ")},
        {QRegularExpression(QStringLiteral("its data would lie past the end of the archive")),
         QStringLiteral("seine Daten lägen hinter dem Ende des Archivs")},
        {QRegularExpression(QStringLiteral("its Zip64 sizes or offset cannot be")),
         QStringLiteral("seine Zip64-Größen oder sein Versatz können nicht stimmen")},
        {QRegularExpression(QStringLiteral(": starts on disk (\\d+) of (\\d+)")),
         QStringLiteral(": beginnt auf Datenträger \\1 von \\2")},
    };
    return phrases;
}

} // namespace

// A miss gives an empty string, which the callers below treat as "no German here" and fall back
// on.
QString GermanMessage(int32_t MessageId)
{
    for (const auto& [id, text] : GermanMessages)
        if (id == MessageId)
            return QString::fromUtf8(text);
    return QString();
}

QString GermanEngineMessage(int32_t MessageId, const String& Text)
{
    if (MessageId == InsertDiskMsg) {
        // "Please insert disk N of the multi-disk set.": only the number is the engine's own.
        const String prefix = LoadMessage(InsertDiskMsg);
        const String suffix = LoadMessage(OfMultiDiskSetMsg);
        // A text that does not have this shape falls through to the general lookup below.
        if (Text.starts_with(prefix) && Text.ends_with(suffix)) {
            const String disk = Text.substr(prefix.size(), Text.size() - prefix.size() - suffix.size());
            return GermanMessage(InsertDiskMsg) + ToQString(disk) + GermanMessage(OfMultiDiskSetMsg);
        }
    }
    const QString german = GermanMessage(MessageId);
    // A known number takes the table's text as a whole; an unknown one is treated as a detail and
    // run through the phrase substitutions.
    return german.isEmpty() ? GermanDetail(Text) : german;
}

QString GermanErrorText(const std::exception& Error)
{
    // Engine exceptions are translated by their number, with the translated cause added in
    // parentheses before the final full stop. Example: "Keine gültige ZIP-Datei." with the cause
    // "archive not found" becomes "Keine gültige ZIP-Datei (Archiv nicht gefunden)." An engine
    // exception whose number has no German falls through to the checks below.
    if (const auto* engine = dynamic_cast<const ESkerryException*>(&Error)) {
        QString text = GermanMessage(engine->MessageId());
        if (!text.isEmpty() && !engine->Cause().empty()) {
            if (text.endsWith(u'.'))
                text.chop(1);
            text += QStringLiteral(" (%1).").arg(GermanDetail(engine->Cause()));
        }
        if (!text.isEmpty()) {
            // A write failure that carries a nonzero system error code also gets the system's
            // description of that code added at the end.
            const auto* writing = dynamic_cast<const ECantWriteUCF*>(&Error);
            if (writing != nullptr && writing->SystemError() != 0)
                text += u' ' + ToQString(SysErrorMessage(writing->SystemError()));
            return text;
        }
    }
    // The program's own exceptions carry English detail text that goes through the phrase list.
    // Any other exception, such as one from the standard library, shows its what() text unchanged.
    if (const auto* own = dynamic_cast<const Exception*>(&Error))
        return GermanDetail(own->Message());
    return QString::fromUtf8(Error.what());
}

namespace {

// A decoder's own cause (after "invalid NAME data: ") in German; empty for
// one we have no German for, which the window then leaves out rather than
// show English.
QString GermanDataCause(const QString& Cause)
{
    // Every pattern is anchored with ^ and $, so a cause is translated only when it matches one of
    // these texts as a whole. "distance too far back" appears both with and without the "invalid"
    // prefix, and both give the same German. The "block larger than" pattern swallows the rest of
    // the text, so any limit it names is not shown.
    static const std::vector<std::pair<QRegularExpression, QString>> causes{
        {QRegularExpression(QStringLiteral("^invalid block$")), QStringLiteral("ungültiger Block")},
        {QRegularExpression(QStringLiteral("^invalid block type$")), QStringLiteral("ungültiger Blocktyp")},
        {QRegularExpression(QStringLiteral("^invalid code$")), QStringLiteral("ungültiger Code")},
        {QRegularExpression(QStringLiteral("^invalid length code$")), QStringLiteral("ungültiger Längencode")},
        {QRegularExpression(QStringLiteral("^invalid prefix code$")), QStringLiteral("ungültiger Präfixcode")},
        {QRegularExpression(QStringLiteral("^invalid distance too far back$")),
         QStringLiteral("Abstand reicht zu weit zurück")},
        {QRegularExpression(QStringLiteral("^invalid stored block lengths$")),
         QStringLiteral("ungültige Längen eines ungepackten Blocks")},
        {QRegularExpression(QStringLiteral("^invalid properties$")), QStringLiteral("ungültige Eigenschaften")},
        {QRegularExpression(QStringLiteral("^properties size (\\d+), not 5$")),
         QStringLiteral("Eigenschaften von \\1 statt 5 Bytes")},
        {QRegularExpression(QStringLiteral("^unsupported options$")), QStringLiteral("nicht unterstützte Optionen")},
        {QRegularExpression(QStringLiteral("^distance too far back$")), QStringLiteral("Abstand reicht zu weit zurück")},
        {QRegularExpression(QStringLiteral("^invalid range coder start$")),
         QStringLiteral("ungültiger Anfang des Bereichscodes")},
        {QRegularExpression(QStringLiteral("^damaged end marker$")), QStringLiteral("beschädigte Endmarke")},
        {QRegularExpression(QStringLiteral("^no (bzip2 )?stream header$")), QStringLiteral("kein Datenstromkopf")},
        {QRegularExpression(QStringLiteral("^model order (\\d+)$")), QStringLiteral("Modellordnung \\1")},
        {QRegularExpression(QStringLiteral("^code table too large$")), QStringLiteral("Codetabelle zu groß")},
        {QRegularExpression(QStringLiteral("^incomplete code lengths$")), QStringLiteral("unvollständige Codelängen")},
        {QRegularExpression(QStringLiteral("^over-subscribed code lengths$")),
         QStringLiteral("überbelegte Codelängen")},
        {QRegularExpression(QStringLiteral("^too many code lengths$")), QStringLiteral("zu viele Codelängen")},
        {QRegularExpression(QStringLiteral("^too many length symbols$")), QStringLiteral("zu viele Längensymbole")},
        {QRegularExpression(QStringLiteral("^length repeat with no first length$")),
         QStringLiteral("Längenwiederholung ohne erste Länge")},
        {QRegularExpression(QStringLiteral("^missing end-of-block code$")), QStringLiteral("Blockende-Code fehlt")},
        {QRegularExpression(QStringLiteral("^code size above 13 bits$")), QStringLiteral("Codegröße über 13 Bit")},
        {QRegularExpression(QStringLiteral("^endless code chain$")), QStringLiteral("endlose Codekette")},
        {QRegularExpression(QStringLiteral("^block CRC mismatch$")), QStringLiteral("CRC eines Blocks stimmt nicht")},
        {QRegularExpression(QStringLiteral("^stream CRC mismatch$")),
         QStringLiteral("CRC des Datenstroms stimmt nicht")},
        {QRegularExpression(QStringLiteral("^block header damaged$")), QStringLiteral("Blockkopf beschädigt")},
        {QRegularExpression(QStringLiteral("^block larger than .*$")), QStringLiteral("Block größer als erlaubt")},
        {QRegularExpression(QStringLiteral("^code length out of range$")),
         QStringLiteral("Codelänge außerhalb des Bereichs")},
        {QRegularExpression(QStringLiteral("^more symbols than selectors$")),
         QStringLiteral("mehr Symbole als Selektoren")},
        {QRegularExpression(QStringLiteral("^no byte values in use$")), QStringLiteral("keine Bytewerte in Gebrauch")},
        {QRegularExpression(QStringLiteral("^no selectors$")), QStringLiteral("keine Selektoren")},
        {QRegularExpression(QStringLiteral("^selector out of range$")),
         QStringLiteral("Selektor außerhalb des Bereichs")},
        {QRegularExpression(QStringLiteral("^start pointer out of range$")),
         QStringLiteral("Startzeiger außerhalb des Bereichs")},
        {QRegularExpression(QStringLiteral("^table count out of range$")),
         QStringLiteral("Tabellenanzahl außerhalb des Bereichs")},
        {QRegularExpression(QStringLiteral("^zero run too long$")), QStringLiteral("Nullfolge zu lang")},
    };
    // The first pattern that matches wins, and the replacement rewrites the cause with its
    // captures. Example: "properties size 7, not 5" becomes "Eigenschaften von 7 statt 5 Bytes".
    for (const auto& [english, german] : causes) {
        const QRegularExpressionMatch match = english.match(Cause);
        if (match.hasMatch())
            return QString(Cause).replace(english, german);
    }
    return QString();
}

} // namespace

// Every phrase is applied in table order to the whole text, so several phrases in one detail are
// all translated, while parts no phrase covers stay in English.
QString GermanDetail(const String& Detail)
{
    QString text = ToQString(Detail);
    for (const auto& [english, german] : GermanPhrases())
        text.replace(english, german);
    return text;
}

QString GermanDataDetail(const String& Detail)
{
    // The cause after ": " is optional. For "invalid NAME data" alone, capture 2 is empty, no
    // anchored cause pattern matches an empty text, and so no colon is added. Example: "invalid
    // deflate data: invalid code" becomes "ungültige deflate-Daten: ungültiger Code"; with an
    // unknown cause it becomes just "ungültige deflate-Daten".
    static const QRegularExpression invalidData(QStringLiteral("^invalid (\\S+) data(?:: (.*))?$"));
    const QRegularExpressionMatch match = invalidData.match(ToQString(Detail));
    // Details of any other shape go through the general phrase list instead.
    if (!match.hasMatch())
        return GermanDetail(Detail);
    QString text = QStringLiteral("ungültige %1-Daten").arg(match.captured(1));
    const QString cause = GermanDataCause(match.captured(2));
    if (!cause.isEmpty())
        text += QStringLiteral(": ") + cause;
    return text;
}

QString GermanSkipReason(TSkipReason Reason, const TEntryFailure& Failure)
{
    switch (Reason) {
    case srNoOverwrite: return QStringLiteral("übersprungen, weil vorhanden");
    case srBadPassword: return QStringLiteral("falsches Kennwort");
    case srCreateError:
        // A refused unsafe link is described as a link that was not created, and any other create
        // error as an entry that cannot be created; both are followed by the translated detail.
        // Reasons not listed in this switch fall to a plain "übersprungen".
        return (Failure.Fault == efUnsafeLink ? QStringLiteral("Verknüpfung nicht angelegt: ")
                                              : QStringLiteral("kann nicht angelegt werden: "))
               + GermanDetail(Failure.Detail);
    default: return QStringLiteral("übersprungen");
    }
}

QString GermanFailureReason(const TEntryFailure& Failure, uint32_t ComputedCrc, uint32_t StoredCrc)
{
    switch (Failure.Fault) {
    case efBadCRC:
        // Both checksums are shown as eight zero-padded lowercase hex digits; for example, 0x1A2B
        // prints as 00001a2b.
        return QStringLiteral("CRC-Fehler (berechnet %1, gespeichert %2)")
            .arg(ComputedCrc, 8, 16, QChar(u'0'))
            .arg(StoredCrc, 8, 16, QChar(u'0'));
    case efNoDecoder: return QStringLiteral("Methode nicht unterstützt");
    // Any other fault is reported as damaged data, with the decoder's detail translated or its
    // cause left out.
    default: return QStringLiteral("beschädigte Daten: ") + GermanDataDetail(Failure.Detail);
    }
}

} // namespace tamarack
